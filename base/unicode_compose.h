#pragma once
// Canonical composition of UTF-16 text: the composing step of Unicode's
// NFC. Text kept decomposed (as HFS+ keeps its names) comes out in NFC;
// composed text comes out as it went in. Units outside the Basic
// Multilingual Plane pass unchanged.
#include <string>

namespace zova {

std::u16string UnicodeCompose(const std::u16string& text);

}  // namespace zova
