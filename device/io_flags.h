#pragma once
// The flag word of every device transfer.
#include <cstdint>

namespace zova {

using DevIoFlags = uint32_t;

constexpr DevIoFlags kIoNeverAsk = 0x1;           // no questions, no script; a direct write stops at an error
constexpr DevIoFlags kIoNoAskIoErrors = 0x2;      // none for I/O-error-class errors
constexpr DevIoFlags kIoNoRetry = 0x4;
constexpr DevIoFlags kIoDefer = 0x8;              // an error after data ends the request; the next one handles it
constexpr DevIoFlags kIoQuiet = 0x10;             // never ask, never retry with questions
constexpr DevIoFlags kIoFast = 0x20;              // no retries, no zero-fill, cached runs served to their end
constexpr DevIoFlags kIoSkipRestOfPiece = 0x40;
constexpr DevIoFlags kIoStopAfterErrorPiece = 0x80;
constexpr DevIoFlags kIoStopAtFirstError = 0x100;
constexpr DevIoFlags kIoGoodOnly = 0x200;         // unreadable parts are not filled
constexpr DevIoFlags kIoCacheOnly = 0x1000;
constexpr DevIoFlags kIoBypassCache = 0x2000;
constexpr DevIoFlags kIoNoKeep = 0x4000;          // do not keep what is read in the cache
constexpr DevIoFlags kIoRefresh = 0x8000;
constexpr DevIoFlags kIoVisible = 0x10000;        // the visible version instead of the current one
constexpr DevIoFlags kIoNoStatusRuns = 0x20000;
constexpr DevIoFlags kIoPollAbort = 0x100000;
constexpr DevIoFlags kIoWritePending = 0x10000000;  // a direct write of the overlay's own confirmed changes
constexpr DevIoFlags kIoReportOverlayFull = 0x40000000;

}  // namespace zova
