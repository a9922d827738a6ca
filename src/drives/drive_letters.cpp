/*
 * Maps volume keys to drive letters as a flat list of slots. Retain drops the slots of volumes no
 * longer attached, and Propose picks a letter without recording it. Assign then records that
 * letter, displacing any slot with the same key or letter. A slot with an empty key is the
 * reserved letter of a pulled drive under check.
 */
#include "drives/drive_letters.h"

#include <algorithm>

namespace kov {

void DriveLetterSlots::Retain(const std::set<std::string>& attachedKeys, char held) {
    std::vector<Slot> kept;
    for (Slot& slot : m_slots) {
        bool attached = !slot.key.empty() && attachedKeys.count(slot.key) != 0;
        if (attached) {
            kept.push_back(std::move(slot));
        } else if (held != 0 && slot.letter == held) {
            slot.key.clear();  // pulled during its check: the letter waits for it
            kept.push_back(std::move(slot));
        }
    }
    m_slots = std::move(kept);
}

char DriveLetterSlots::Propose(const std::string& key, const std::string& place, char held) const {
    if (char letter = LetterOf(key))
        return letter;
    for (const Slot& slot : m_slots) {
        // The held letter alone is not enough: the reserved slot must have an empty key and the
        // same place, so a drive at another node cannot take it.
        if (slot.key.empty() && held != 0 && slot.letter == held && slot.place == place)
            return held;
    }
    for (char letter = kFirstLetter; letter <= kLastLetter; ++letter) {
        // The held letter counts as used even without a slot, so it is never handed out as free;
        // slots E and F with D held give G.
        bool used =
            letter == held || std::any_of(m_slots.begin(), m_slots.end(),
                                          [letter](const Slot& s) { return s.letter == letter; });
        if (!used)
            return letter;
    }
    // Reached once all 23 letters from D to Z are taken.
    return 0;
}

void DriveLetterSlots::Assign(const std::string& key, const std::string& place, char letter) {
    // The volume's old slot and whatever held the letter before (a reserved slot) give way.
    m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(),
                                 [&](const Slot& s) { return s.key == key || s.letter == letter; }),
                  m_slots.end());
    m_slots.push_back(Slot{key, place, letter});
}

char DriveLetterSlots::LetterOf(const std::string& key) const {
    for (const Slot& slot : m_slots) {
        if (!slot.key.empty() && slot.key == key)
            return slot.letter;
    }
    return 0;
}

}  // namespace kov
