#pragma once
// A 64-bit digest of a run of bytes, fed in pieces of any size as they are
// read or written: the same bytes give the same digest however they were cut
// up. It tells whether a file still holds the bytes this program read or
// wrote, at several gigabytes a second; it is no defence against someone who
// makes two files collide on purpose.

#include <cstddef>
#include <cstdint>

namespace kv {

class ByteDigest {
public:
    void Update(const void* data, std::size_t n);
    // The digest of every byte given so far.
    std::uint64_t Value() const;
    std::uint64_t Length() const { return m_length; }

private:
    static constexpr std::size_t kStripe = 64;
    void Stripes(const unsigned char* p, std::size_t count);

    std::uint64_t m_lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                0x082EFA98EC4E6C89ull};
    unsigned char m_pending[kStripe] = {};
    std::size_t m_pendingLength = 0;
    std::uint64_t m_length = 0;
};

}  // namespace kv
