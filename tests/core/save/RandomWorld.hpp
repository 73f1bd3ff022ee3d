// Random worlds that reach every bookkeeping case of the collections a save
// holds: never-filled and emptied dictionaries, empty lists sharing their
// array, padded and too-small capacities, nulls in lists and in the root,
// long strings, and roots past the registry's first 1000 slots. The same seed
// gives the same world.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "core/save/StoredWorld.hpp"

namespace savetest {

using namespace QVTPC::save;

// Draws a world from one random stream: Make picks the root kind and the number of slots, Record
// fills one record, and the Maybe helpers decide whether a member is absent, empty or filled. The
// choices all consume numbers from rng_, so adding, removing or reordering a draw changes what a
// seed gives from there on, and a second Make continues the stream instead of starting over. Links
// are random numbers that need not name a record, so these worlds can break the invariants of a
// sound save.
class RandomWorld {
  public:
    explicit RandomWorld(std::uint32_t seed) : rng_(seed) {}

    StoredWorld Make() {
        StoredWorld w;
        w.root = Chance(4) ? RootKind::array : RootKind::list;
        // One world in ten is empty. Of the rest, one in five may have up to 1,500 slots and the
        // others up to 60.
        const int n = Chance(10) ? 0 : Pick(1, Chance(5) ? 1500 : 60);
        for (int i = 0; i < n; ++i) {
            // A null uses up its index, so identities have gaps: with a null in slot 3 they go
            // from 2 to 4.
            if (Chance(40)) {
                w.records.emplace_back();
                continue;
            }
            w.records.emplace_back(Record(i));
        }
        return w;
    }

  private:
    // True once in oneIn calls on average. oneIn must be at least 1, and 1 makes it always true.
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(rng_) == 0; }
    // Both ends are included, and lo must not exceed hi.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float Real() { return std::uniform_real_distribution<float>(-500, 500)(rng_); }

    std::optional<Pose> MaybePose() {
        if (Chance(4)) return std::nullopt;
        Pose p;
        p._posX = Real();
        p._posY = Real();
        p._posZ = Real();
        p._rotY = Real();
        return p;
    }
    // Bookkeeping as a file holds it, or left for the writer to replay.
    template <typename T>
    void Keeping(StoredList<T>& l) {
        // Call this only after the items are in, because the capacities are worked out from the
        // size read here.
        const auto size = static_cast<std::int32_t>(l.items.size());
        switch (Pick(0, 3)) {
            case 0:
                break;
            case 1:
                // Up to 9 spare places: 5 items get a capacity of 5 to 14.
                l.capacity = size + Pick(0, 9);
                l.version = Pick(0, 50);
                break;
            case 2:
                l.capacity = size == 0 ? 0 : size;  // built from a collection
                break;
            default:
                // 5 items get 4. An empty list is held at 0, which is enough for it, so only
                // filled lists come out too small.
                l.capacity = std::max(0, size - 1);  // too small: replayed
                l.version = Pick(0, 5);
                break;
        }
    }
    std::optional<IntList> MaybeInts() {
        // Absent and empty are separate outcomes: one in six has no list at all, and a third of
        // the others have one without items.
        if (Chance(6)) return std::nullopt;
        IntList l;
        const int n = Chance(3) ? 0 : Pick(1, 12);
        for (int i = 0; i < n; ++i) l.items.push_back(Pick(-5, 20000));
        Keeping(l);
        return l;
    }
    template <typename V>
    std::optional<StoredDict<std::int32_t, V>> MaybeDict() {
        if (Chance(6)) return std::nullopt;
        StoredDict<std::int32_t, V> d;
        // Two draws in five return early without entries. The others can still come out empty,
        // when n is 0.
        switch (Pick(0, 4)) {
            case 0:
                d.hashSize = 0;  // never filled
                d.version = Pick(0, 3);
                return d;
            case 1:
                d.hashSize = 3;  // emptied by removals
                d.version = Pick(1, 9);
                return d;
            default:
                break;
        }
        const int n = Pick(0, 9);
        // Each i has three keys of its own, so no key repeats: i = 2 gives 6, 7 or 8.
        for (int i = 0; i < n; ++i) d.entries.emplace_back(i * 3 + Pick(0, 2), static_cast<V>(Pick(-3, 300)));
        // Half of these keep the default bookkeeping. The others get numbers unrelated to the
        // entries, such as a hash size of 2 for 9 entries.
        if (Chance(2)) {
            d.hashSize = Pick(0, 20);
            d.version = Pick(-1, 40);
        }
        return d;
    }
    std::optional<StoredJob> MaybeJob() {
        if (Chance(5)) return std::nullopt;
        // Braces fix the order of the draws from left to right; the arguments of a plain call have
        // no such order.
        return StoredJob{Pick(0, 12), Pick(-1, 300), Chance(2), MaybePose()};
    }
    StoredKnowledgeBase Kb() {
        StoredKnowledgeBase k;
        k.activeQuests = MaybeInts();
        k.completedQuests = MaybeInts();
        k.completedDialogs = MaybeInts();
        if (!Chance(6)) {
            k.journalLogs.emplace();
            const int n = Chance(3) ? 0 : Pick(1, 6);
            for (int i = 0; i < n; ++i) {
                if (Chance(5)) {
                    k.journalLogs->items.emplace_back();
                } else {
                    StoredJournalLog l{Pick(0, 3000), std::nullopt};
                    // The text ends in a two-byte UTF-8 character, so its length in bytes differs
                    // from its length in characters.
                    if (!Chance(4)) l.message = "log " + std::to_string(Pick(0, 99999)) + " \xC3\xBC";
                    // Lengths past one and two bytes of the length prefix.
                    if (l.message && Chance(8)) l.message->append(static_cast<std::size_t>(Pick(130, 20000)), 'x');
                    k.journalLogs->items.emplace_back(l);
                }
            }
            Keeping(*k.journalLogs);
        }
        if (!Chance(6)) {
            k._activeAiTemplates.emplace();
            // The count is drawn once, in the initializer; in the condition it would be drawn
            // again on each pass.
            for (int i = Pick(0, 3); i > 0; --i) k._activeAiTemplates->push_back(Pick(0, 4));
        }
        k._ownObjects = MaybeInts();
        // A job drawn as null becomes a default job, so the field is absent only through the
        // one-in-six draw.
        if (!Chance(6)) k._currentAIJob = MaybeJob().value_or(StoredJob{});
        if (!Chance(6)) {
            k._aiJobsList.emplace();
            for (int i = Chance(3) ? 0 : Pick(1, 5); i > 0; --i) k._aiJobsList->items.push_back(MaybeJob());
            Keeping(*k._aiJobsList);
        }
        k._homePositionRandom = Real();
        k._homePosition = MaybePose();
        k._lastUsedObjects = MaybeInts();
        return k;
    }
    StoredRecord Record(int i) {
        StoredRecord r;
        // Relies on the enumerators running from 0 to kRecordClassCount - 1 without gaps.
        r.cls = static_cast<RecordClass>(Pick(0, kRecordClassCount - 1));
        r._uniqID = i;
        r._prefubID = Pick(-1, 9000);
        r._serializeblePosition = MaybePose();
        r._inventory = MaybeInts();
        r._collectebleInventar = MaybeDict<std::int32_t>();
        r._keyId = Pick(-1, 40);
        r._consumeKey = Chance(2);
        r._specifidParams = MaybeDict<float>();
        r.GodMode = Chance(2);
        r._currentFightState = Pick(0, 3);
        r._currentInterObject = Pick(-1, 40);
        r._currentInterInteractionHum = Pick(0, 120);
        r._equipedAmmos = MaybeDict<std::int32_t>();
        if (!Chance(5)) r._humAiKnowelegeBase = Kb();
        r._homePosX = Real();
        r._homePosY = Real();
        r._homePosZ = Real();
        r._type = Pick(0, 7);
        r._count = Pick(0, 99);
        r.State = Pick(0, 3);
        r.Fighters = MaybeInts();
        if (!Chance(5)) {
            r._targetIds.emplace();
            for (int k = Pick(0, 4); k > 0; --k) r._targetIds->push_back(Pick(0, 500));
        }
        r._targetQuest = Pick(0, 40);
        // Widened before the shift: the result reaches 2 to the power 50, and its low 20 bits are
        // zero.
        r._currentTime = static_cast<std::int64_t>(Pick(0, 1 << 30)) << 20;
        // A class holds only its own members' values: VisitMembers writes no others.
        return r;
    }

    std::mt19937 rng_;
};

}  // namespace savetest
