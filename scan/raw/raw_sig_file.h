#pragma once
// Signature files ("rawsign.ini", section "[rawscan]") and the text form of
// signatures. The same definition lines open the "[rawscan]" section of a
// scan log.
//
// Text form: letters and digits stand for themselves, "\xHH" for any other
// byte, "?" for any byte, "\mHH" after a byte for its bit mask, "\\" and
// "\?" for the characters themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "scan/raw/raw_types.h"

namespace zova {

struct TextReader;

constexpr char kRawSignatureFile[] = "rawsign.ini";
constexpr uint32_t kRawOptionMaskWritten = 0x3FF;

// The text of the bytes; at most room - 1 characters and the terminating
// zero are written; the characters written. A byte whose form does not fit
// ends the text there.
int32_t SigToText(const uint8_t* bytes, const uint8_t* mask, int32_t length, int32_t room, char* out);
std::string SigToText(const RawSignature& s);
// The bytes of a text, at most maxLength; mask is filled for every byte
// (FFh when compared whole); hasMask tells whether any byte is masked.
int32_t SigFromText(uint8_t* bytes, uint8_t* mask, int32_t maxLength, const char* text, bool* hasMask);
// The same into a signature's buffers (no mask when every byte is whole);
// false for a text without bytes.
bool SigFromText(RawSignature& s, const char* text);

// The option word of "ft_op" and back.
uint32_t RawTypeOptionWord(const RawFileType& t);
void RawTypeApplyOptionWord(RawFileType& t, uint32_t word, uint32_t optionMask);

// The definition lines of the list, each CR LF terminated. False when
// they could not all be written.
bool RawTypeListWrite(uint16_t handle, const RawTypeList& list);
// The same lines as text (for tests and the round trip).
std::vector<std::string> RawTypeListLines(const RawTypeList& list);

// One line; true when it was one of the definition keys (also when its
// content was then ignored). The reader gives the continuation lines of
// "ft_sort" (null: none); eof is set when one was missing.
bool RawTypeListReadLine(TextReader* reader, char* line, RawTypeList& list, bool& eof);

}  // namespace zova
