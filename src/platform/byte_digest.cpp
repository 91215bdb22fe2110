#include "platform/byte_digest.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kKeys[8] = {0x452821E638D01377ull, 0xBE5466CF34E90C6Cull, 0xC0AC29B7C97C50DDull,
                                    0x3F84D5B5B5470917ull, 0x9216D5D98979FB1Bull, 0xD1310BA698DFB5ACull,
                                    0x2FFD72DBD01ADFB7ull, 0xB8E1AFED6A267E96ull};

std::uint64_t Load(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__extension__ using Wide = unsigned __int128;

std::uint64_t Rotl(std::uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

// Sixteen bytes folded into a lane: the two halves of a 128-bit product of
// the keyed words, and the words themselves so that a word equal to its key
// still counts. The lane's multiply makes the order of the pieces count.
std::uint64_t Mix(std::uint64_t lane, std::uint64_t a, std::uint64_t b, std::uint64_t keyA, std::uint64_t keyB) {
    const Wide product = static_cast<Wide>(a ^ keyA) * (b ^ keyB);
    const std::uint64_t folded = static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    return (lane + folded + (a ^ Rotl(b, 29))) * kPrime;
}

std::uint64_t Avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return h;
}

}  // namespace

void ByteDigest::Stripes(const unsigned char* p, std::size_t count) {
    std::uint64_t l0 = m_lanes[0], l1 = m_lanes[1], l2 = m_lanes[2], l3 = m_lanes[3];
    for (; count > 0; --count, p += kStripe) {
        l0 = Mix(l0, Load(p), Load(p + 8), kKeys[0], kKeys[1]);
        l1 = Mix(l1, Load(p + 16), Load(p + 24), kKeys[2], kKeys[3]);
        l2 = Mix(l2, Load(p + 32), Load(p + 40), kKeys[4], kKeys[5]);
        l3 = Mix(l3, Load(p + 48), Load(p + 56), kKeys[6], kKeys[7]);
    }
    m_lanes[0] = l0;
    m_lanes[1] = l1;
    m_lanes[2] = l2;
    m_lanes[3] = l3;
}

void ByteDigest::Update(const void* data, std::size_t n) {
    auto p = static_cast<const unsigned char*>(data);
    m_length += n;
    if (m_pendingLength > 0) {
        const std::size_t take = std::min(n, kStripe - m_pendingLength);
        std::memcpy(m_pending + m_pendingLength, p, take);
        m_pendingLength += take;
        p += take;
        n -= take;
        if (m_pendingLength < kStripe) return;
        Stripes(m_pending, 1);
        m_pendingLength = 0;
    }
    Stripes(p, n / kStripe);
    p += n / kStripe * kStripe;
    n %= kStripe;
    if (n > 0) std::memcpy(m_pending, p, n);
    m_pendingLength = n;
}

std::uint64_t ByteDigest::Value() const {
    // The last bytes, short of a stripe, go in padded with zeros; the length
    // tells them from bytes that were zeros.
    ByteDigest last = *this;
    if (last.m_pendingLength > 0) {
        std::memset(last.m_pending + last.m_pendingLength, 0, kStripe - last.m_pendingLength);
        last.Stripes(last.m_pending, 1);
    }
    std::uint64_t h = m_length * kPrime;
    for (std::uint64_t lane : last.m_lanes) h = Avalanche(h ^ lane) + kPrime;
    return Avalanche(h);
}

}  // namespace kv
