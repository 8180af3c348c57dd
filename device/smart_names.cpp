/*
 * Translates a SMART attribute identifier into English text by searching a constant table. The
 * result points at a string literal, so callers may keep it and must not free it. The lookup
 * depends on nothing but the identifier: it knows neither the drive's maker nor its model.
 */
#include <cstdint>

#include "device/smart.h"

namespace zova {
namespace {

// One table row; the identifier is the byte that opens a 12-byte attribute entry.
struct SmartName {
  uint8_t id;
  const char* name;
};

// Sorted by identifier for the reader only, since the search does not rely on the order.
// Identifiers must stay unique, because a second row with the same one would never be reached.
// Names with a slash join alternative meanings of one identifier. Names are not unique: 0xD2 and
// 0xD3 share one, so a name cannot serve as a key. The longest, at 0xB5, has 54 characters, which
// matters to callers that choose a cell buffer.
constexpr SmartName kNames[] = {
    {0x01, "Raw Read Error Rate"},
    {0x02, "Throughput Performance"},
    {0x03, "Spin-Up Time"},
    {0x04, "Start/Stop Count"},
    {0x05, "Reallocated Sectors Count"},
    {0x06, "Read Channel Margin"},
    {0x07, "Seek Error Rate"},
    {0x08, "Seek Time Performance"},
    {0x09, "Power-On Hours"},
    {0x0A, "Spin-Up Retry Count"},
    {0x0B, "Recalibration Retries"},
    {0x0C, "Power Cycle Count"},
    {0x0D, "Soft Read Error Rate"},
    {0x16, "Current Helium Level"},
    {0xAA, "Available Reserved Space"},
    {0xAB, "SSD Program Fail Count"},
    {0xAC, "SSD Erase Fail Count"},
    {0xAD, "SSD Wear Leveling Count"},
    {0xAE, "Unexpected power loss count"},
    {0xAF, "Power Loss Protection Failure"},
    {0xB0, "Erase Fail Count (chip)"},
    {0xB1, "Wear Range Delta"},
    {0xB3, "Used Reserved Block Count Total"},
    {0xB4, "Unused Reserved Block Count Total"},
    {0xB5, "Program Fail Count Total / Non-4K Aligned Access Count"},
    {0xB6, "Erase Fail Count"},
    {0xB7, "SATA Downshift Error Count / Runtime Bad Block"},
    {0xB8, "End-to-End error"},
    {0xB9, "Head Stability (WD)"},
    {0xBA, "Induced Op-Vibration Detection (WD)"},
    {0xBB, "Reported Uncorrectable Errors"},
    {0xBC, "Command Timeout"},
    {0xBD, "High Fly Writes"},
    {0xBE, "Airflow Temperature"},
    {0xBF, "G-sense Error Rate"},
    {0xC0, "Power-off Retract Count"},
    {0xC1, "Load Cycle Count"},
    {0xC2, "Temperature"},
    {0xC3, "Hardware ECC Recovered"},
    {0xC4, "Reallocation Event Count"},
    {0xC5, "Current Pending Sector Count"},
    {0xC6, "Uncorrectable Sector Count"},
    {0xC7, "UltraDMA CRC Error Count"},
    {0xC8, "Multi-Zone Error Rate"},
    {0xC9, "Soft Read Error Rate / TA Counter Detected"},
    {0xCA, "Data Address Mark Errors / TA Counter Increased"},
    {0xCB, "Run Out Cancel"},
    {0xCC, "Soft ECC Correction"},
    {0xCD, "Thermal Asperity Rate (TAR)"},
    {0xCE, "Flying Height"},
    {0xCF, "Spin High Current"},
    {0xD0, "Spin Buzz"},
    {0xD1, "Offline Seek Performance"},
    {0xD2, "Vibration During Write"},
    {0xD3, "Vibration During Write"},
    {0xD4, "Shock During Write"},
    {0xDC, "Disk Shift"},
    {0xDD, "G-Sense Error Rate"},
    {0xDE, "Loaded Hours"},
    {0xDF, "Load/Unload Retry Count"},
    {0xE0, "Load Friction"},
    {0xE1, "Load/Unload Cycle Count"},
    {0xE2, "Load 'In'-time"},
    {0xE3, "Torque Amplification Count"},
    {0xE4, "Power-Off Retract Cycle"},
    {0xE6, "Drive Life Protection Status / GMR Head Amplitude"},
    {0xE7, "SSD Life Left / Temperature"},
    {0xE8, "Endurance Remaining / Available Reserved Space"},
    {0xE9, "Power-On Hours / Media Wearout Indicator"},
    {0xEA, "Average and Maximum Erase Count"},
    {0xEB, "Good and System(Free) Block Count"},
    {0xF0, "Head Flying Hours"},
    {0xF1, "Total LBAs Written"},
    {0xF2, "Total LBAs Read"},
    {0xF3, "Total LBAs Written Expanded"},
    {0xF4, "Total LBAs Read Expanded"},
    {0xF9, "NAND_Writes_1GiB"},
    {0xFA, "Read Error Retry Rate"},
    {0xFB, "Minimum Spares Remaining"},
    {0xFC, "Newly Added Bad Flash Block"},
    {0xFE, "Free Fall Protection"},
};

}  // namespace

// Scans from the top and stops at the first match, at most one pass over the table for each cell
// drawn.
const char* SmartAttributeName(uint8_t id) {
  for (const SmartName& n : kNames)
    if (n.id == id) return n.name;
  // Reached for gaps such as 0x0E or 0xB2, and for 0, the mark of an unused entry. Being non-null,
  // the result can go straight to a %s format.
  return "";
}

}  // namespace zova
