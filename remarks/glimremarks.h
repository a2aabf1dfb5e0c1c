#pragma once
// The remarks library: per-file remarks kept in an SQLite database under the data folder, safe for several processes
// at once (Glim and GlimViewer). Strings are NUL-terminated UTF-16 (char16_t).
//
// Results: 1 success; 0 no remark (HasRemark, ReadRemark); -2 not initialised or no path; -3 buffer too small
// (needed capacity set); -1 the remark could not be stored; -4 longer than 8 KB (UTF-16 bytes); -5 the remark store is
// read-only; -6 the store is full (2,000 remarks); -7 the store could not be read (or is not a remarks store); -8 a
// path or remark that is not well-formed UTF-16 (a lone surrogate).
//
// The store is made by the first write: until then there is no database and every path has no remark. A store in a
// folder this user cannot write opens read-only and serves reads. Every call is bounded in time.

#include <cstdint>

#if defined(__GNUC__)
#define GLIM_REMARKS_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define GLIM_REMARKS_EXPORT extern "C"
#endif

GLIM_REMARKS_EXPORT int Glim_RemarksInit(const char16_t* dataDir);
GLIM_REMARKS_EXPORT int Glim_HasRemark(const char16_t* path);
GLIM_REMARKS_EXPORT int Glim_ReadRemark(const char16_t* path, char16_t* buffer, std::uint32_t capacity,
                                        std::uint32_t* needed, std::uint64_t* stamp);
GLIM_REMARKS_EXPORT int Glim_WriteRemark(const char16_t* path, const char16_t* text);
