/*
 * Checks winbase::HandleTable, which gives each shared object added to it a fresh number. Find and
 * Remove accept that number until the object is removed. With a nonzero tag the number is the
 * count times 16 plus the tag's low four bits; with tag 0 it is the bare count. The tests trace
 * this numbering, stale and foreign handles, the lifetime of objects Find returned, destruction
 * outside the table's lock, TakeAll, running out of numbers and concurrent use. Handles of pointer
 * type are only compared or turned into numbers with Bits, never dereferenced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win/HandleTable.h"

namespace {

// Declared but never defined, so FILE_HANDLE is an opaque pointer type whose values the table must
// build from numbers, not from objects.
struct OpaqueFile;
using FILE_HANDLE = OpaqueFile*;
// A second unrelated handle type, so mixing file and menu handles needs an explicit
// reinterpret_cast.
struct OpaqueMenu;
using MENU_HANDLE = OpaqueMenu*;

// Reads a pointer handle as its number, so pointer handles can be checked against expected counts
// and tags.
uintptr_t Bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Counts its own destruction, so a test sees exactly when the table let go of an object.
struct Tracked {
    // gone may be null; then this object's destruction is not counted.
    explicit Tracked(int v, std::atomic<int>* gone = nullptr) : value(v), destroyed(gone) {}
    ~Tracked()
    {
        if (destroyed) {
            ++*destroyed;
        }
    }
    int value;
    // Not owned; in each test the counter is declared before the table and the shared pointers, so
    // it outlives every Tracked that points to it.
    std::atomic<int>* destroyed;
};

}  // namespace

// Worked numbers: with tag 0xA the first three Adds give 0x1A, 0x2A, 0x3A, that is count*16+tag;
// with tag 0 they are 1, 2, 3. Int and pointer tables count alike, each from 1.
TEST(HandleTable, NumbersAreCountedAndTaggedPerKind)
{
    struct Case {
        unsigned tag;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {1, 2, 3}},
        {1, {0x11, 0x21, 0x31}},
        {0xA, {0x1A, 0x2A, 0x3A}},
        {0x1F, {0x1F, 0x2F, 0x3F}},  // only the low four bits of a tag count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag));
        winbase::HandleTable<int, int> ints(c.tag);
        winbase::HandleTable<FILE_HANDLE, int> files(c.tag);
        for (int expected : c.expected) {
            EXPECT_EQ(ints.Add(std::make_shared<int>(expected)), expected);
            EXPECT_EQ(Bits(files.Add(std::make_shared<int>(expected))), uintptr_t(expected));
        }
        EXPECT_EQ(ints.Size(), c.expected.size());
        EXPECT_EQ(*ints.Find(c.expected[1]), c.expected[1]);
        EXPECT_EQ(*files.Find(reinterpret_cast<FILE_HANDLE>(uintptr_t(c.expected[2]))), c.expected[2]);
    }
}

// Numbers are never reused: after the first handle is removed, 100 more Adds all differ from it
// and from each other.
TEST(HandleTable, AStaleHandleFindsNothingAndNeverANewerObject)
{
    winbase::HandleTable<FILE_HANDLE, Tracked> table(5);
    const FILE_HANDLE first = table.Add(std::make_shared<Tracked>(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(table.Remove(first), nullptr);

    std::set<uintptr_t> later;
    for (int i = 0; i < 100; ++i) {
        const FILE_HANDLE h = table.Add(std::make_shared<Tracked>(2 + i));
        EXPECT_NE(h, first);
        EXPECT_TRUE(later.insert(Bits(h)).second) << "handle given out twice";
        if (i % 2 == 0) {
            table.Remove(h);
        }
    }
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_EQ(table.Remove(first), nullptr);  // a second close fails
    // 50 because the even rounds removed their object at once; the first object was removed before
    // the loop.
    EXPECT_EQ(table.Size(), 50u);

    // Null, and numbers this table never gave out, name nothing either.
    winbase::HandleTable<int, Tracked> ints;
    ints.Add(std::make_shared<Tracked>(1));
    // The untagged table holds only handle 1: 0 and negatives are never given, 2 is the next
    // unissued count, and 0x11 is what a table tagged 1 would issue first.
    for (int h : {0, -1, -0x7FFFFFFF, 2, 0x11}) {
        EXPECT_EQ(ints.Find(h), nullptr) << h;
        EXPECT_EQ(ints.Remove(h), nullptr) << h;
    }
    EXPECT_EQ(table.Find(nullptr), nullptr);
    // A pointer with every bit set, far past any issued count, names nothing.
    EXPECT_EQ(table.Find(reinterpret_cast<FILE_HANDLE>(~uintptr_t(0))), nullptr);
    EXPECT_EQ(ints.Size(), 1u);
}

// Both tables issue counts 1 to 8, so a file handle and a menu handle differ only in tag bits 1
// and 2. Find must check those bits.
TEST(HandleTable, AHandleOfOneKindNamesNothingInAnother)
{
    winbase::HandleTable<FILE_HANDLE, int> files(1);
    winbase::HandleTable<MENU_HANDLE, int> menus(2);
    std::vector<FILE_HANDLE> fileHandles;
    std::vector<MENU_HANDLE> menuHandles;
    for (int i = 0; i < 8; ++i) {
        fileHandles.push_back(files.Add(std::make_shared<int>(i)));
        menuHandles.push_back(menus.Add(std::make_shared<int>(i)));
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Bits(fileHandles[i]) & 0xF, 1u);
        EXPECT_EQ(Bits(menuHandles[i]) & 0xF, 2u);
        EXPECT_EQ(menus.Find(reinterpret_cast<MENU_HANDLE>(fileHandles[i])), nullptr);
        EXPECT_EQ(files.Find(reinterpret_cast<FILE_HANDLE>(menuHandles[i])), nullptr);
        EXPECT_EQ(*menus.Find(menuHandles[i]), i);
    }
}

// Remove drops only the table's reference: a copy Find returned earlier keeps the object alive,
// and the counter moves from 0 to 1 only when that copy goes.
TEST(HandleTable, AFoundObjectOutlivesItsRemoval)
{
    std::atomic<int> destroyed{0};
    winbase::HandleTable<int, Tracked> table;
    const int h = table.Add(std::make_shared<Tracked>(7, &destroyed));

    std::shared_ptr<Tracked> inFlight = table.Find(h);  // a call still running on the object
    std::shared_ptr<Tracked> removed = table.Remove(h);
    ASSERT_NE(removed, nullptr);
    removed.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(inFlight->value, 7);
    EXPECT_EQ(table.Find(h), nullptr);
    inFlight.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTable, ObjectsAreDestroyedOutsideTheLock)
{
    // An object whose destructor uses the table, as a closing file that logs the open count does:
    // destroyed under the table's lock, it would deadlock.
    struct Probe {
        std::function<void()> onDestroy;
        ~Probe() { onDestroy(); }
    };
    winbase::HandleTable<int, Probe> probes;
    int sizeSeenAtDestruction = -1;
    bool foundAtDestruction = true;
    // first is moved into the table, so the table holds its only reference and Remove(a) runs its
    // destructor.
    auto first = std::make_shared<Probe>();
    first->onDestroy = [&] { sizeSeenAtDestruction = int(probes.Size()); };
    auto second = std::make_shared<Probe>();
    const int a = probes.Add(std::move(first));
    second->onDestroy = [&] { foundAtDestruction = probes.Find(a) != nullptr; };
    probes.Add(std::move(second));
    probes.Remove(a);
    // 1, not 2: the entry leaves the table before its destructor runs, and only second is left.
    EXPECT_EQ(sizeSeenAtDestruction, 1);
    // The returned vector is a discarded temporary, so second is destroyed after TakeAll has
    // returned; its Find must not block.
    probes.TakeAll();
    EXPECT_FALSE(foundAtDestruction);
    EXPECT_EQ(probes.Size(), 0u);
}

TEST(HandleTable, TakeAllEmptiesTheTableAndNumbersGoOn)
{
    std::atomic<int> destroyed{0};
    winbase::HandleTable<int, Tracked> table;
    std::vector<int> handles;
    for (int i = 0; i < 5; ++i) {
        handles.push_back(table.Add(std::make_shared<Tracked>(i, &destroyed)));
    }
    // Removing handle 2 destroys value 1 now, so All lists four objects and destroyed is already
    // 1.
    table.Remove(handles[1]);
    EXPECT_EQ(table.All().size(), 4u);

    std::vector<std::shared_ptr<Tracked>> taken = table.TakeAll();
    std::set<int> values;
    for (const auto& object : taken) {
        values.insert(object->value);
    }
    EXPECT_EQ(values, (std::set<int>{0, 2, 3, 4}));
    EXPECT_EQ(destroyed, 1);  // the taken ones are still the caller's
    EXPECT_EQ(table.Size(), 0u);
    for (int h : handles) {
        EXPECT_EQ(table.Find(h), nullptr);
    }
    // Handles 1 to 5 were issued before TakeAll, which does not reset the count, so the next Add
    // gives 6.
    EXPECT_EQ(table.Add(std::make_shared<Tracked>(9)), 6);
    taken.clear();
    // 5: value 1 at its removal and the four taken ones now; the object with value 9 has no
    // counter.
    EXPECT_EQ(destroyed, 5);
}

// Once the next number would not fit the handle type, Add returns 0 and keeps nothing, so no old
// handle is issued again.
TEST(HandleTable, ARunOutTableGivesNoHandleRatherThanReusingOne)
{
    // A small handle type shows the end of the numbers: 127 for int8_t, 7 when tagged.
    struct Case {
        unsigned tag;
        int count;
        int last;
    };
    // Untagged, int8_t counts 1 to 127. With tag 3 a count n becomes n*16+3: n=7 gives 0x73 (115),
    // while n=8 would need 131, past 127.
    for (const Case& c : {Case{0, 127, 127}, Case{3, 7, 0x73}}) {
        SCOPED_TRACE("tag " + std::to_string(c.tag));
        winbase::HandleTable<std::int8_t, int> table(c.tag);
        std::int8_t last = 0;
        for (int i = 0; i < c.count; ++i) {
            last = table.Add(std::make_shared<int>(i));
            ASSERT_GT(last, 0) << "handle " << i;
            table.Remove(last);
        }
        EXPECT_EQ(last, c.last);
        // Every earlier entry was removed, yet Add fails: numbers run out, not slots.
        EXPECT_EQ(table.Add(std::make_shared<int>(0)), 0);
        EXPECT_EQ(table.Size(), 0u);
    }
    winbase::HandleTable<int, int> table;
    // A null object gets 0 and uses up no number, so the next Add still gets 1.
    EXPECT_EQ(table.Add(nullptr), 0);
    EXPECT_EQ(table.Add(std::make_shared<int>(1)), 1);
}

// Eight threads each add, find and remove 2000 objects while another thread lists All. Every
// handle must be unique and tagged 5. Each thread must find its own object until it removes it.
// All 16000 objects end destroyed and the table empty.
TEST(HandleTable, ConcurrentAddFindRemove)
{
    std::atomic<int> destroyed{0};
    winbase::HandleTable<FILE_HANDLE, Tracked> table(5);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::vector<uintptr_t>> given(kThreads);
    // Shared by all threads, so each one also looks up a handle that another thread may be
    // removing at that moment.
    std::atomic<uintptr_t> lastSeen{0};
    std::atomic<int> wrongObject{0};
    std::atomic<int> alive{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const int value = t * kRounds + i;
                const FILE_HANDLE h = table.Add(std::make_shared<Tracked>(value, &destroyed));
                given[t].push_back(Bits(h));
                lastSeen = Bits(h);
                // Our own object is ours until we remove it.
                std::shared_ptr<Tracked> mine = table.Find(h);
                if (!mine || mine->value != value) {
                    ++wrongObject;
                }
                // Another thread's handle may be gone by now; when found, the object stays
                // readable however the other thread goes on.
                if (std::shared_ptr<Tracked> other = table.Find(reinterpret_cast<FILE_HANDLE>(lastSeen.load()))) {
                    alive += other->value >= 0 ? 1 : 0;
                }
                std::shared_ptr<Tracked> removed = table.Remove(h);
                // Remove must return the very object Find gave, and after it the handle must find
                // nothing.
                if (removed != mine || table.Find(h) != nullptr) {
                    ++wrongObject;
                }
            }
        });
    }
    // A closer of everything runs alongside, as an unload would.
    std::thread closer([&] {
        for (int i = 0; i < 200; ++i) {
            for (const auto& object : table.All()) {
                alive += object->value >= 0 ? 1 : 0;
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    closer.join();

    EXPECT_EQ(wrongObject, 0);
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(destroyed, kThreads * kRounds);
    std::set<uintptr_t> all;
    for (const auto& handles : given) {
        for (uintptr_t h : handles) {
            EXPECT_EQ(h & 0xF, 5u);
            all.insert(h);
        }
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kRounds)) << "a handle was given out twice";
    // Only shows that some lookup of another thread's handle or some All pass reached a live
    // object; the count varies between runs.
    EXPECT_GT(alive, 0);
}
