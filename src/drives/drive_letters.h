// Drive letters as stable slot ids.
//
// Linux has no drive letters; the program and its users still name drives "E:". A letter is
// given to a volume the first time a rescan lists it: the lowest letter from D to Z that no
// attached volume holds (A to C stay unused, as they do for removable drives elsewhere). The
// volume keeps the letter for as long as it stays attached, mounted or not; when it is gone
// its letter is free for the next volume. 23 drives at once are enough for anyone: a 24th
// gets no letter and is not listed until one is free.
//
// The one exception is the drive under check: its letter stays reserved for its place (its
// device node) after it is pulled, so that no other volume can take the letter of a running
// check, and the same drive plugged in again at the same place gets its letter back.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kov {

class DriveLetterSlots {
public:
    static constexpr char kFirstLetter = 'D';
    static constexpr char kLastLetter = 'Z';

    // Forgets every volume whose key is not among attachedKeys, except that the slot of the
    // held letter (the drive under check; 0 for none) keeps its letter and place.
    void Retain(const std::set<std::string>& attachedKeys, char held);

    // The letter for volume key at place: the one it holds; the held letter when the volume
    // comes back at the place of that reserved slot; else the lowest free letter. 0 when all
    // letters are taken. Records nothing.
    char Propose(const std::string& key, const std::string& place, char held) const;

    // Records that volume key at place holds letter (after it was listed).
    void Assign(const std::string& key, const std::string& place, char letter);

    // The letter volume key holds, 0 when none.
    char LetterOf(const std::string& key) const;

private:
    struct Slot {
        std::string key;  // empty: the reserved slot of a pulled drive under check
        std::string place;
        char letter = 0;
    };
    std::vector<Slot> m_slots;
};

}  // namespace kov
