#pragma once
// The ATA task file as the program sees it: register offsets from a channel's
// command-block base, the status and error bits it tests, and the pauses.
#include <cstdint>

namespace zova {

constexpr uint16_t kAtaRegData = 0, kAtaRegError = 1, kAtaRegFeatures = 1, kAtaRegCount = 2, kAtaRegLbaLow = 3,
                   kAtaRegLbaMid = 4, kAtaRegLbaHigh = 5, kAtaRegDevice = 6, kAtaRegStatus = 7, kAtaRegCommand = 7;

constexpr uint8_t kAtaStatusBsy = 0x80, kAtaStatusDrdy = 0x40, kAtaStatusDf = 0x20, kAtaStatusDrq = 0x08,
                  kAtaStatusErr = 0x01;
// A status read from a channel where nothing answers.
constexpr uint8_t kAtaStatusFloating = 0xFF;

constexpr uint8_t kAtaErrorUnc = 0x40, kAtaErrorMc = 0x20, kAtaErrorIdnf = 0x10, kAtaErrorMcr = 0x08,
                  kAtaErrorAbrt = 0x04, kAtaErrorNm = 0x02;

// Device control register (written at the control port).
constexpr uint8_t kAtaControlNien = 0x02, kAtaControlSrst = 0x04;

constexpr uint8_t kAtaDeviceHead0 = 0xE0, kAtaDeviceHead1 = 0xF0;
constexpr uint8_t kAtaCmdDeviceReset = 0x08;

// Counted busy loops.
constexpr uint32_t kAtaPauseBeforeDeviceReset = 1000;
constexpr uint32_t kAtaPauseSrstHeld = 65280;
constexpr uint32_t kAtaPauseBeforePioOut = 1000;

}  // namespace zova
