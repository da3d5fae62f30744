// A slow, literal transcription of the link decoders, step by step on plain
// std::string, with primitives of its own: 1-based positions, -1 for "not
// found", texts cut at their first zero byte. Written for obviousness, not
// speed, so that the tests and the fuzzer can hold the real codec against it.
// Also a bit-by-bit RFC 4648 encoder for the same purpose.
#pragma once

#include <string>

namespace vantrel::literal {

// RFC 4648 section 4, one bit at a time.
std::string rfc4648Encode(const std::string& bytes);

// Step by step: pads only in the last two places, bytes outside the alphabet
// as sextet -2, signed arithmetic, zero output bytes left out.
std::string base64Decode(const std::string& text);

// The link decoders, each taking the whole payload and unwrapping a text that
// carries both of its markers at its ends.
std::string fromThunderLink(const std::string& link);
std::string fromFlashgetLink(const std::string& link);

// The address inside the decoded text of a Thunder link.
std::string stripThunderMarkers(const std::string& decoded);

}  // namespace vantrel::literal
