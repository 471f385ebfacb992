// Basic types, truth values and the circular list links shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>

// A flag is a 32-bit word holding TRUE or FALSE.
typedef uint32_t FLAG;

#ifndef TRUE
#define TRUE 1u
#endif
#ifndef FALSE
#define FALSE 0u
#endif

// Quorvel's version text, shown by the banner and in the protocol's feature line.
inline constexpr const char *QUORVEL_VERSION = "1.00";

#ifndef QUORVEL_MP
#error "QUORVEL_MP must be defined to 0 or 1 by the build"
#endif

template <typename T, size_t N> constexpr size_t ArrayLength(const T (&)[N]) { return N; }

// Links of a circular doubly linked list; the head is a LIST_LINKS of its own
// and an empty list's head points to itself.
struct LIST_LINKS {
    LIST_LINKS *pNext;
    LIST_LINKS *pPrev;
};

inline void InitializeListHead(LIST_LINKS *pHead) { pHead->pNext = pHead->pPrev = pHead; }
inline bool IsListEmpty(const LIST_LINKS *pHead) { return pHead->pNext == pHead; }

inline void InsertHeadList(LIST_LINKS *pHead, LIST_LINKS *pEntry) {
    pEntry->pNext = pHead->pNext;
    pEntry->pPrev = pHead;
    pHead->pNext->pPrev = pEntry;
    pHead->pNext = pEntry;
}

inline void InsertTailList(LIST_LINKS *pHead, LIST_LINKS *pEntry) {
    pEntry->pNext = pHead;
    pEntry->pPrev = pHead->pPrev;
    pHead->pPrev->pNext = pEntry;
    pHead->pPrev = pEntry;
}

inline void RemoveEntryList(LIST_LINKS *pEntry) {
    pEntry->pPrev->pNext = pEntry->pNext;
    pEntry->pNext->pPrev = pEntry->pPrev;
}

// Unlinks and returns the first entry, or nullptr for an empty list.
inline LIST_LINKS *RemoveHeadList(LIST_LINKS *pHead) {
    if (IsListEmpty(pHead)) return nullptr;
    LIST_LINKS *p = pHead->pNext;
    RemoveEntryList(p);
    return p;
}

// Recovers the record that holds a LIST_LINKS field from the field's address.
#define CONTAINING_STRUCT(address, type, field) \
    (reinterpret_cast<type *>(reinterpret_cast<char *>(address) - offsetof(type, field)))

// Scores are signed centipawns from the side to move's point of view.
inline constexpr int32_t INFINITE_SCORE = 32767;
inline constexpr int32_t MIN_MATE_SCORE = 32567;
inline constexpr int32_t INVALID_SCORE = 0x8000;
