#pragma once
// A 64-bit digest of a run of bytes, fed in pieces of any size as they are
// read or written: the same bytes give the same digest however they were cut
// up. It tells whether a file still holds the bytes this program read or
// wrote, at several gigabytes a second; it is no defence against someone who
// makes two files collide on purpose.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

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

// Feeds a digest on another thread while the caller goes on with the same
// bytes, reading more of them or writing them out: on a machine with a core
// to spare the digest then adds no time to an open or a save. A short run is
// fed on the caller's thread.
class DigestAlongside {
public:
    // `data` will hold `n` bytes; the first `ready` of them are there now.
    DigestAlongside(ByteDigest& digest, const void* data, std::size_t n, std::size_t ready);
    // Waits until the digest has had every byte made ready.
    ~DigestAlongside();
    DigestAlongside(const DigestAlongside&) = delete;
    DigestAlongside& operator=(const DigestAlongside&) = delete;
    // The first `ready` bytes are there now (never fewer than before).
    void Ready(std::size_t ready);

private:
    static constexpr std::size_t kFinished = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    void Feed();

    ByteDigest& m_digest;
    const unsigned char* m_data;
    std::size_t m_fed = 0;
    std::atomic<std::size_t> m_state{0};  // bytes ready, and kFinished once the caller is done
    std::thread m_worker;
};

}  // namespace kv
