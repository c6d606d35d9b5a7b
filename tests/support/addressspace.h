#pragma once

// Running out of memory for real: an address-space limit a little above what
// the process uses, so allocations (and thread stacks) fail as they would on a
// machine that has no more to give.

#include "scopedstate.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

/** The process's address space in use, in bytes. */
inline qsizetype addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

/** An address-space limit @p headroom bytes above what is in use, for as long as it lives. */
class AddressSpaceLimit : public ScopedResourceLimit
{
public:
    explicit AddressSpaceLimit(qsizetype headroom)
        : ScopedResourceLimit(RLIMIT_AS, rlim_t(addressSpaceInUse() + headroom))
    {
    }
    void lift() { restore(); }
};

/** The address sanitizer's shadow memory leaves no room for an address-space limit. */
constexpr bool addressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
