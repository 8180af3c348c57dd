#pragma once
// Splitting and joining DOS paths, as bytes of the current code page or as
// UTF-16. Both "\" and "/" separate components; a drive letter with its colon
// at the start is a prefix, not a component.
#include <cstdint>

namespace zova {

// A path of more than this many bytes (units) gets no backslash appended, so
// that the result still fits a DOS path buffer of 260.
constexpr int kPathAddBackslashMax = 258;
// The furthest WPathAddBackslash looks for the terminator.
constexpr int kWidePathMaxUnits = 32767;

// The file-name part: behind the last separator, else behind the drive
// prefix, else the whole path.
const char* PathFileName(const char* path);
char* PathFileName(char* path);
// The same; *end (when given) receives the terminating NUL.
const char16_t* WPathFileName(const char16_t* path, const char16_t** end = nullptr);

// Behind the last "." of the file-name part; the end of the path when that
// part has no ".".
const char* PathExtension(const char* path);
const char16_t* WPathExtension(const char16_t* path);

// Appends "\" unless the path is empty or already ends with one. The new
// length, the old one when nothing was added, 0 for null or an over-long path.
int PathAddBackslash(char* path);
int WPathAddBackslash(char16_t* path);

// Drops a final "\" unless it is the whole path or follows a drive colon.
void PathRemoveBackslash(char* path);

// Ends the path where its file-name part begins; the new length in units.
int WPathCutFileName(char16_t* path);

}  // namespace zova
