// Drive letters as slot ids: given in order from D, kept while attached, freed when gone, and
// the letter of a drive under check held for its return.
#include "drives/drive_letters.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

// Gives key at place its proposed letter, as a rescan does for a drive it lists.
char Give(DriveLetterSlots& slots, const std::string& key, const std::string& place,
          char held = 0) {
    char letter = slots.Propose(key, place, held);
    if (letter != 0)
        slots.Assign(key, place, letter);
    return letter;
}

TEST(DriveLetterSlots, LowestFreeLetterFromDKeptWhileAttached) {
    DriveLetterSlots slots;
    EXPECT_EQ(Give(slots, "sdb1@21", "/dev/sdb1"), 'D');
    EXPECT_EQ(Give(slots, "sdc1@22", "/dev/sdc1"), 'E');
    EXPECT_EQ(Give(slots, "sdd1@23", "/dev/sdd1"), 'F');
    // Asking again changes nothing.
    EXPECT_EQ(Give(slots, "sdc1@22", "/dev/sdc1"), 'E');

    // sdb1 goes: E and F stay where they are, D is free for the next volume.
    slots.Retain({"sdc1@22", "sdd1@23"}, 0);
    EXPECT_EQ(slots.LetterOf("sdb1@21"), 0);
    EXPECT_EQ(slots.LetterOf("sdc1@22"), 'E');
    EXPECT_EQ(slots.LetterOf("sdd1@23"), 'F');
    EXPECT_EQ(Give(slots, "sdb1@24", "/dev/sdb1"), 'D');
    EXPECT_EQ(Give(slots, "sde1@25", "/dev/sde1"), 'G');
}

TEST(DriveLetterSlots, ProposingRecordsNothing) {
    DriveLetterSlots slots;
    EXPECT_EQ(slots.Propose("a", "/dev/a", 0), 'D');
    EXPECT_EQ(slots.Propose("b", "/dev/b", 0), 'D');  // a was never listed
    EXPECT_EQ(slots.LetterOf("a"), 0);
}

TEST(DriveLetterSlots, TwentyThreeLettersThenNone) {
    DriveLetterSlots slots;
    for (char expected = 'D'; expected <= 'Z'; ++expected) {
        std::string key(1, expected);
        EXPECT_EQ(Give(slots, key, "/dev/" + key), expected);
    }
    EXPECT_EQ(slots.Propose("one too many", "/dev/x", 0), 0);
    slots.Retain({"D", "E", "G"}, 0);
    EXPECT_EQ(Give(slots, "later", "/dev/later"), 'F');
}

TEST(DriveLetterSlots, HeldLetterWaitsForTheDriveUnderCheck) {
    DriveLetterSlots slots;
    EXPECT_EQ(Give(slots, "sdb1@21", "/dev/sdb1"), 'D');
    EXPECT_EQ(Give(slots, "sdc1@22", "/dev/sdc1"), 'E');

    // E is under check and is pulled: its letter goes to nobody else.
    slots.Retain({"sdb1@21"}, 'E');
    EXPECT_EQ(slots.LetterOf("sdc1@22"), 0);
    EXPECT_EQ(Give(slots, "sdd1@30", "/dev/sdd1", 'E'), 'F');
    // The same drive comes back at its place (with a new sequence number): E again.
    EXPECT_EQ(Give(slots, "sdc1@31", "/dev/sdc1", 'E'), 'E');
    slots.Retain({"sdb1@21", "sdd1@30", "sdc1@31"}, 'E');
    EXPECT_EQ(slots.LetterOf("sdc1@31"), 'E');

    // Once the check has ended, the letter is an ordinary one.
    slots.Retain({"sdb1@21", "sdd1@30", "sdc1@31"}, 0);
    EXPECT_EQ(slots.LetterOf("sdc1@31"), 'E');
}

TEST(DriveLetterSlots, HeldLetterIsNotGivenAtAnotherPlace) {
    DriveLetterSlots slots;
    EXPECT_EQ(Give(slots, "sdb1@21", "/dev/sdb1"), 'D');
    slots.Retain({}, 'D');
    // Another volume somewhere else does not take the held letter.
    EXPECT_EQ(Give(slots, "sdc1@22", "/dev/sdc1", 'D'), 'E');
    // The check ends without the drive's return: the reservation is dropped.
    slots.Retain({"sdc1@22"}, 0);
    EXPECT_EQ(Give(slots, "sdb1@40", "/dev/sdb1"), 'D');
}

TEST(DriveLetterSlots, HeldLetterOutsideTheSlotsIsNeverProposed) {
    // A held letter that no listed drive has (the checker names a bare device 'A') is still
    // kept from other volumes.
    DriveLetterSlots slots;
    EXPECT_EQ(slots.Propose("x", "/dev/x", 'D'), 'E');
}

}  // namespace
}  // namespace kov
