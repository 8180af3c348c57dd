#pragma once
// The message ids of the recovery's texts (the language table holds them).
#include <cstdint>

namespace zova {

constexpr uint16_t kMsgDoYouWishToAbort = 1281;
constexpr uint16_t kMsgButtonCaptions = 1304;
constexpr uint16_t kMsgSelectPrompt = 1320;
constexpr uint16_t kMsgCouldNotCreate = 1651;
constexpr uint16_t kMsgCouldNotWriteTo = 1652;
constexpr uint16_t kMsgDifferentDisk = 1693;
constexpr uint16_t kMsgErrorOpening = 1696;
constexpr uint16_t kMsgChooseAction = 1698;
constexpr uint16_t kMsgRenameThreshold = 1699;
constexpr uint16_t kMsgRecovery = 1700;
constexpr uint16_t kMsgSubstituteNames = 1715;
constexpr uint16_t kMsgScanning = 1718;
constexpr uint16_t kMsgWalkReading = 1719;
constexpr uint16_t kMsgScopeVolume = 1722;
constexpr uint16_t kMsgScopeDirectory = 1723;
constexpr uint16_t kMsgScopeMarked = 1724;
constexpr uint16_t kMsgScopeAllMarkedFrom = 1725;
constexpr uint16_t kMsgScopePanelFiles = 1726;
constexpr uint16_t kMsgScopeFile = 1727;
constexpr uint16_t kMsgScopeAllFrom = 1728;
constexpr uint16_t kMsgDifferentDiskWhy = 1729;
constexpr uint16_t kMsgLongNamesUnsupported = 1730;
constexpr uint16_t kMsgCopyProgress = 1731;
constexpr uint16_t kMsgEnterProgress = 1732;
constexpr uint16_t kMsgFileChoices = 1733;  // the first of seven consecutive lines
constexpr uint16_t kMsgRetry = 1740;
constexpr uint16_t kMsgIgnoreFileErrors = 1741;
constexpr uint16_t kMsgIgnoreAllErrors = 1742;
constexpr uint16_t kMsgIgnoreAllHidden = 1743;
constexpr uint16_t kMsgSkip = 1744;
constexpr uint16_t kMsgSkipAll = 1745;
constexpr uint16_t kMsgDirRenameLimit = 1746;
constexpr uint16_t kMsgFileRenameLimit = 1747;
constexpr uint16_t kMsgCouldNotCreateDirectory = 1748;
constexpr uint16_t kMsgRenameDirectory = 1749;
constexpr uint16_t kMsgRenameFile = 1750;
constexpr uint16_t kMsgContinueTo = 1752;
constexpr uint16_t kMsgFileExists = 1755;
constexpr uint16_t kMsgCouldNotCreateFile = 1756;
constexpr uint16_t kMsgCannotWriteMore = 1757;
constexpr uint16_t kMsgCouldNotWrite = 1758;
constexpr uint16_t kMsgErrorReading = 1759;
constexpr uint16_t kMsgDirectoryExists = 1760;
constexpr uint16_t kMsgDirectoryChoices = 1761;  // the first of seven consecutive lines
constexpr uint16_t kMsgAbortRecovery = 1776;
constexpr uint16_t kMsgAbortDirectory = 1777;
constexpr uint16_t kMsgSkipFileOnly = 1778;
constexpr uint16_t kMsgSubstituteRecommended = 1830;
constexpr uint16_t kMsgNoSubstitution = 1831;
constexpr uint16_t kMsgSelectDestination = 2894;
constexpr uint16_t kMsgEventHandlerItem = 2971;
constexpr uint16_t kMsgMoveAllToBad = 2982;
constexpr uint16_t kMsgDeviceIoParams = 3265;
constexpr uint16_t kMsgActionButton = 3504;

// The report, the file list and the summary boxes.
constexpr uint16_t kMsgRunAbnormallyAborted = 2900;
constexpr uint16_t kMsgRunAbortedByUser = 2901;
constexpr uint16_t kMsgTotalDirectories = 2902;
constexpr uint16_t kMsgTotalFiles = 2903;
constexpr uint16_t kMsgTotalVolume = 2904;
constexpr uint16_t kMsgListAborted = 2910;
constexpr uint16_t kMsgSummaryIncompleteDirectories = 2920;  // the first of seven consecutive labels
constexpr uint16_t kMsgExcludedDirsFiles = 2927;
constexpr uint16_t kMsgFailureOpeningDirsFiles = 2928;
constexpr uint16_t kMsgFilesAndStreams = 2929;
constexpr uint16_t kMsgReportSource = 2943;
constexpr uint16_t kMsgReportSourceVolume = 2947;
constexpr uint16_t kMsgReportVolumeExtent = 2948;
constexpr uint16_t kMsgReportLabel = 2949;
constexpr uint16_t kMsgReportDestination = 2950;
constexpr uint16_t kMsgReportSourceDirectories = 2960;
constexpr uint16_t kMsgReportSourceFiles = 2961;
constexpr uint16_t kMsgReportSourceVolumeSize = 2962;
constexpr uint16_t kMsgReportIncompleteDirectories = 2963;  // the first of seven consecutive labels
constexpr uint16_t kMsgSaveFileList = 1768;
constexpr uint16_t kMsgFileCategories = 1690;
constexpr uint16_t kMsgNames = 3522;
constexpr uint16_t kMsgSizes = 3523;
constexpr uint16_t kMsgModifiedRange = 3524;
constexpr uint16_t kMsgExcludedCategories = 3525;
constexpr uint16_t kMsgOptionsLine = 3575;
// Offsets in the seven labels after the incomplete directories.
enum RecoveryTotalsLabel : uint16_t {
  kTotalsIncomplete,
  kTotalsDirectoriesSkipped,
  kTotalsFilesSkipped,
  kTotalsBadFilesSkipped,
  kTotalsBadFilesRecovered,
  kTotalsFilesRecovered,
  kTotalsVolumeRecovered,
};

}  // namespace zova
