#pragma once
// Fields of the IM lines that arrange direct connections (file offers, voice invitations),
// checked before use: a missing param is the standard index error and a number out of its
// range the standard conversion error, so the line is logged and skipped.

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {
class TQuorvalePacket;
} // namespace core

namespace conversations {

// Param i of the packet, decoded; and as its bytes came (for names that go back).
const std::string& PacketParam(const core::TQuorvalePacket& packet, std::size_t i);
const std::string& PacketParamBytes(const core::TQuorvalePacket& packet, std::size_t i);
// A decimal number within [low, high]; what names it in the error.
std::int64_t CheckedNumber(const std::string& text, std::int64_t low, std::int64_t high, const char* what);
// The port of a peer's address: 0 when the host is "0" (no address), else 1 to 65535.
int PeerPort(const std::string& host, const std::string& port);

} // namespace conversations
