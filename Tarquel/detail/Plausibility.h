// How much a decrypted value looks like data someone wrote: valid UTF-8,
// printable characters, the character classes it uses, and whether its
// first block alone is off.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarquel::detail {

/// Character classes, one bit each.
enum : std::uint8_t {
    kClassDigit = 1,
    kClassUpper = 2,
    kClassLower = 4,
    kClassSpace = 8,
    kClassPunct = 16,
    kClassNonAscii = 32, // a valid multi-byte UTF-8 character
    kClassBinary = 64,   // a control byte or a byte of no valid UTF-8 character
};

struct TTextTraits {
    bool ValidUtf8 = true;
    double Printable = 1; // share of bytes in printable characters (tab and line breaks count)
    std::uint8_t Classes = 0;
    /// For a value of more than one block: its first 8 bytes look like no
    /// text (FirstPrintable at most 0.75) while the rest reads well
    /// (RestPlausible), what a wrong IV leaves in CBC and CFB.
    double FirstPrintable = 1;
    bool RestPlausible = false;
};

TTextTraits Examine(std::string_view Plain);

/// One value's plausibility, 0 to 1.
double Plausibility(const TTextTraits& T);

/// Share of the first block's bytes that are among `Seen`, the byte values
/// met after the first block in the values of the same column: a wrong IV
/// turns the first block into characters the rest of the column never uses.
double FirstBlockFamiliarity(std::string_view Plain, const bool (&Seen)[256]);

/// A first block that looks wrong while the rest of its value reads well.
bool FirstBlockOff(const TTextTraits& T, double Familiarity);

/// 0 to 1: how much the classes of one value agree with those most values
/// use (Jaccard similarity of the two sets).
double ClassAgreement(std::uint8_t Classes, std::uint8_t Common);

} // namespace tarquel::detail
