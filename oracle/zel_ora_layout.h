// oracle/zel_ora_layout.h
// The layout of a struct that several builds of the libraries may share in
// one process (the session's ContextObject), as the compiler lays it out:
// its members listed with name, kind of type, offset, size and alignment, a
// check that the list covers the whole struct, and a fingerprint that changes
// with the struct's size or any member's name, kind, offset or size (a member
// that is a struct counts by its size only). Everything is evaluated at
// compile time; the struct must be standard-layout (offsetof).
#ifndef ZEL_ORA_LAYOUT_H
#define ZEL_ORA_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct ZELOraMemberLayout {
    const char* name;
    int kind;   // zelOraTypeKind
    std::size_t offset;
    std::size_t size;
    std::size_t alignment;
};

// What a member holds, so that a change of type at the same size (an int
// becoming a float or a pointer an integer) changes the fingerprint too.
template <class T>
constexpr int zelOraTypeKind() {
    if constexpr (std::is_array_v<T>) return 10 + zelOraTypeKind<std::remove_extent_t<T>>();
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return 1;
    else if constexpr (std::is_floating_point_v<T>) return 2;
    else if constexpr (std::is_pointer_v<T>) return 3;
    else return 4;
}

// The layout of `member` of the standard-layout struct `Type`.
#define ZEL_ORA_MEMBER_LAYOUT(Type, member)                                                 \
    ZELOraMemberLayout{#member, zelOraTypeKind<decltype(Type::member)>(), offsetof(Type, member), \
                       sizeof(Type::member), alignof(decltype(Type::member))}

constexpr std::size_t zelOraAlignUp(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Whether `members`, in declaration order, cover a struct of `size` bytes
// aligned to `alignment`: each member starts where the one before ends,
// after no more padding than its alignment asks, and the struct ends after
// the last one's padding. A member missing from the list leaves a gap, and
// one listed out of order goes back: both fail.
template <std::size_t N>
constexpr bool zelOraMembersCover(const ZELOraMemberLayout (&members)[N], std::size_t size,
                                  std::size_t alignment) {
    std::size_t end = 0;
    for (const ZELOraMemberLayout& member : members) {
        if (member.offset != zelOraAlignUp(end, member.alignment)) return false;
        end = member.offset + member.size;
    }
    return size == zelOraAlignUp(end, alignment);
}

// FNV-1a over the struct's size and alignment and every member's name, kind,
// offset, size and alignment.
template <std::size_t N>
constexpr uint32_t zelOraLayoutFingerprint(const ZELOraMemberLayout (&members)[N], std::size_t size,
                                           std::size_t alignment) {
    uint32_t hash = 2166136261u;
    auto mixByte = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    auto mix = [&mixByte](std::size_t value) {
        for (int byte = 0; byte < 8; ++byte) mixByte(static_cast<unsigned char>(value >> (8 * byte)));
    };
    mix(size);
    mix(alignment);
    for (const ZELOraMemberLayout& member : members) {
        for (const char* c = member.name; *c != '\0'; ++c) mixByte(static_cast<unsigned char>(*c));
        mixByte(0);
        mix(static_cast<std::size_t>(member.kind));
        mix(member.offset);
        mix(member.size);
        mix(member.alignment);
    }
    return hash;
}

#endif
