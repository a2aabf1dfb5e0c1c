#pragma once
// The SHA-256 of the program archive, written by the build into a generated source: kPayloadDigestRecord is the
// marker followed by 64 hex digits.

inline constexpr const char* kPayloadDigestMarker = "GLIM-PAYLOAD-SHA256:";
extern const char kPayloadDigestRecord[];
