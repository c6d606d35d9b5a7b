/*
 * Computes a 64-bit value over a stream of bytes in eight 64-bit lanes. update() passes whole
 * 64-byte stripes to consumeStripes() and keeps what is left over in a tail, so where the caller
 * cuts the stream makes no difference. value() folds the lanes, the length and the tail into one
 * number without changing them. On x86-64 the stripes go through AVX2 or SSE2 registers, elsewhere
 * through plain integers; a change to the mixing in one of the three has to be made in the others
 * too.
 */
#include "checksum.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace core {

namespace {

constexpr quint64 prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 prime3 = 0x165667B19E3779F9ULL;
constexpr quint32 scramblePrime = 0x9E3779B1U;

// Mixed into each lane so that a stripe of zeros or of equal words still
// moves every lane.
constexpr quint64 keys[8] = {
    0xbe4ba423396cfeb8ULL, 0x1cad21f72c81017cULL, 0xdb979083e96dd4deULL, 0x1f67b3b7a4a44072ULL,
    0x78e5c0cc4ee679cbULL, 0x2172ffcc7dd05a82ULL, 0x8e2443f7744608b8ULL, 0x4c263a81e69035e0ULL,
};
// Stripes between two scrambles: a lane that only ever added could be
// cancelled by a later difference; scrambling now and then mixes it.
constexpr int stripesPerScramble = 16;

// @p r must lie from 1 to 63, since a shift by 64 is undefined; the callers pass 27, 31 and 11.
quint64 rotl(quint64 v, int r)
{
    return (v << r) | (v >> (64 - r));
}

// Spreads the input's bits over the whole word. Each step can be undone (a right shift xored in, a
// product with an odd number modulo 2^64), so two different inputs never give the same output.
quint64 avalanche(quint64 h)
{
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

#if defined(__x86_64__)
/** The same lanes, two registers of four: twice the bytes a step where the processor has AVX2. */
__attribute__((target("avx2"))) int consumeStripesAvx2(quint64 *lanes, const char *p, qsizetype stripes, int sinceScramble)
{
    // The lanes stay in registers for the whole run and go back to memory after the loop. The
    // loads are unaligned ones because @p p may point anywhere.
    __m256i acc[2];
    __m256i key[2];
    for (int i = 0; i < 2; ++i) {
        acc[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lanes + 4 * i));
        key[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(keys + 4 * i));
    }
    const __m256i prime = _mm256_set1_epi32(int(scramblePrime));
    for (qsizetype s = 0; s < stripes; ++s, p += 64) {
        for (int i = 0; i < 2; ++i) {
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * i));
            const __m256i mixed = _mm256_xor_si256(data, key[i]);
            // Brings the upper 32 bits of each 64-bit word down to the lower half, the only part
            // _mm256_mul_epu32 reads, so the product is low half times high half.
            const __m256i high = _mm256_shuffle_epi32(mixed, _MM_SHUFFLE(0, 3, 0, 1));
            const __m256i product = _mm256_mul_epu32(mixed, high);
            // Swaps the two 64-bit words in each 128-bit half: the raw data of lane 0 is added to
            // lane 1 and the other way round, as i ^ 1 does in the plain loop.
            const __m256i swapped = _mm256_shuffle_epi32(data, _MM_SHUFFLE(1, 0, 3, 2));
            acc[i] = _mm256_add_epi64(acc[i], _mm256_add_epi64(product, swapped));
        }
        if (++sinceScramble == stripesPerScramble) {
            sinceScramble = 0;
            for (int i = 0; i < 2; ++i) {
                __m256i a = _mm256_xor_si256(acc[i], _mm256_srli_epi64(acc[i], 47));
                a = _mm256_xor_si256(a, key[i]);
                const __m256i lo = _mm256_mul_epu32(a, prime);
                const __m256i hi = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), prime);
                // A product modulo 2^64 put together from two 32-bit ones: for a = 2^32 + 3 it is
                // 3 * prime plus prime shifted up by 32.
                acc[i] = _mm256_add_epi64(lo, _mm256_slli_epi64(hi, 32));
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes + 4 * i), acc[i]);
    // The count goes back to the caller because a scramble is due after every 16 stripes of the
    // stream, not of one call.
    return sinceScramble;
}

// Asked once at start-up: the AVX2 function is compiled for a processor that may not be the one
// running, where its instructions would fault.
const bool haveAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

Checksum::Checksum(quint64 salt)
    : m_salt(salt)
{
    for (int i = 0; i < 8; ++i)
        m_lanes[size_t(i)] = keys[i] ^ (salt + quint64(i) * prime1);
}

void Checksum::consumeStripes(const char *p, qsizetype stripes)
{
    // Each lane adds the product of the two halves of its word (mixed with
    // its key) and its neighbour adds the word itself, so no bit is lost in
    // a product that came out zero.
#if defined(__x86_64__)
    if (haveAvx2) {
        m_sinceScramble = consumeStripesAvx2(m_lanes.data(), p, stripes, m_sinceScramble);
        return;
    }
    __m128i acc[4];
    for (int i = 0; i < 4; ++i)
        acc[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_lanes.data() + 2 * i));
    const __m128i prime = _mm_set1_epi32(int(scramblePrime));
    for (qsizetype s = 0; s < stripes; ++s, p += stripe) {
        for (int i = 0; i < 4; ++i) {
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + 2 * i));
            const __m128i mixed = _mm_xor_si128(data, key);
            const __m128i high = _mm_shuffle_epi32(mixed, _MM_SHUFFLE(0, 3, 0, 1));
            const __m128i product = _mm_mul_epu32(mixed, high);
            const __m128i swapped = _mm_shuffle_epi32(data, _MM_SHUFFLE(1, 0, 3, 2));
            acc[i] = _mm_add_epi64(acc[i], _mm_add_epi64(product, swapped));
        }
        if (++m_sinceScramble == stripesPerScramble) {
            m_sinceScramble = 0;
            for (int i = 0; i < 4; ++i) {
                const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + 2 * i));
                __m128i a = _mm_xor_si128(acc[i], _mm_srli_epi64(acc[i], 47));
                a = _mm_xor_si128(a, key);
                // a * prime (32 bits) in 64-bit lanes: low half times prime, plus high half times prime shifted.
                const __m128i lo = _mm_mul_epu32(a, prime);
                const __m128i hi = _mm_mul_epu32(_mm_srli_epi64(a, 32), prime);
                acc[i] = _mm_add_epi64(lo, _mm_slli_epi64(hi, 32));
            }
        }
    }
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_lanes.data() + 2 * i), acc[i]);
#else
    for (qsizetype s = 0; s < stripes; ++s, p += stripe) {
        for (int i = 0; i < 8; ++i) {
            quint64 data;
            std::memcpy(&data, p + 8 * i, 8);
            const quint64 mixed = data ^ keys[i];
            m_lanes[size_t(i ^ 1)] += data;
            m_lanes[size_t(i)] += quint64(quint32(mixed)) * (mixed >> 32);
        }
        if (++m_sinceScramble == stripesPerScramble) {
            m_sinceScramble = 0;
            for (int i = 0; i < 8; ++i) {
                quint64 a = m_lanes[size_t(i)];
                a ^= a >> 47;
                a ^= keys[i];
                m_lanes[size_t(i)] = a * scramblePrime;
            }
        }
    }
#endif
}

void Checksum::update(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    m_length += left;
    // With 100 bytes and then 50, the first call consumes one stripe and keeps 36; the second
    // takes 28 to fill the tail, consumes it and keeps the remaining 22.
    if (m_tailLength > 0) {
        const qsizetype take = std::min<qsizetype>(left, stripe - m_tailLength);
        std::memcpy(m_tail.data() + m_tailLength, p, size_t(take));
        m_tailLength += int(take);
        p += take;
        left -= take;
        if (m_tailLength < stripe)
            return;
        consumeStripes(m_tail.data(), 1);
        m_tailLength = 0;
    }
    // Whole stripes are read straight from the caller's bytes. The tail is empty here, which keeps
    // the stripes in stream order.
    const qsizetype stripes = left / stripe;
    if (stripes > 0) {
        consumeStripes(p, stripes);
        p += stripes * stripe;
        left -= stripes * stripe;
    }
    // At most 63 bytes remain, so the tail never holds a full stripe between calls.
    if (left > 0) {
        std::memcpy(m_tail.data(), p, size_t(left));
        m_tailLength = int(left);
    }
}

quint64 Checksum::value() const
{
    quint64 h = m_salt ^ (quint64(m_length) * prime1);
    for (int i = 0; i < 8; ++i)
        h = rotl(h ^ avalanche(m_lanes[size_t(i)] + quint64(i)), 27) * prime1 + prime3;
    // The last bytes that make no whole stripe, one word at a time.
    const char *p = m_tail.data();
    int left = m_tailLength;
    // A tail of 22 bytes is two words and then six single bytes.
    for (; left >= 8; left -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = rotl(h ^ (avalanche(w ^ prime2) * prime1), 31) * prime2 + prime3;
    }
    for (; left > 0; --left, ++p)
        h = rotl(h ^ (quint64(quint8(*p)) * prime3), 11) * prime1;
    return avalanche(h);
}

quint64 Checksum::of(QByteArrayView bytes, quint64 salt)
{
    Checksum c(salt);
    c.update(bytes);
    return c.value();
}

} // namespace core
