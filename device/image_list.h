#pragma once
// The image files the user opened this run, most recent first. Units of the
// image interface are indexes into it.
#include <cstdint>

namespace zova {

constexpr int kImageListMax = 2048;

// The index of an equal path (exact comparison); a new path goes in at 0 and
// the oldest is dropped when the list is full. -1 when memory ran out.
int ImageListAdd(const char16_t* path);
// Entry index into out (size units with the NUL); empty outside the list.
void ImageListName(int index, char16_t* out, int size);
int ImageListCount();
// Whether the entry is a saved state file rather than a disk image.
bool ImageListIsStateFile(int index);
void ImageListSetStateFile(int index, bool stateFile);
// Frees every entry; the list is empty afterwards.
void ImageListFree();

}  // namespace zova
