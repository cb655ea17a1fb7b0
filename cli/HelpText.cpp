/*
 * Holds the help paragraphs that several commands share, plus the tool's description, footer and
 * examples, as constant C strings placed one after another by whatever prints the help. Most
 * paragraphs end in a line break. kIVHelp and kToolDescription end mid-line, and kTextHelp,
 * kToolFooterEnd and kExamples begin with one, which adds a blank line before them.
 */
#include "HelpText.h"

namespace tarquel::cli::help {

// The escaped sequences \"\\n\" and \"\\r\\n\" are doubly escaped, so the help shows a backslash
// and a letter, not a real line break, when it names the trailing line breaks that are dropped
// from a key file.
const char* const kKeyHelp =
    "KEY is exactly one of --key HEX (the key's bytes in hexadecimal), --key-text TEXT (the text's bytes),\n"
    "--key-file PATH (the file's bytes, less one trailing line break, \"\\n\" or \"\\r\\n\", and less a UTF-8\n"
    "byte-order mark in front, with a note on standard error, so that a key written with echo or a Windows\n"
    "editor works; a binary key starting or ending in those bytes goes by --key) or --key-env\n"
    "NAME (the variable's bytes); 1 to 56 bytes. A key or IV file that is standard input ('-', /dev/stdin)\n"
    "is refused when the data comes from standard input too.\n"
    "With none of them the key text is asked for without echo on the terminal (/dev/tty), even when\n"
    "standard input is a pipe; twice when encrypting.\n"
    "Prefer --key-file or --key-env: a key in the arguments is visible to other users of the machine.\n";

// Ends without a line break so that kIVNeeded can finish the same paragraph where an IV is
// required; printed alone, it needs a line break added after it.
const char* const kIVHelp =
    "IV is one of --iv HEX, --iv-text TEXT or --iv-file PATH (read as --key-file is), of any length: its bytes\n"
    "are folded onto 8 bytes by XOR. An empty IV is refused unless the mode is ecb: an all-zero IV is given\n"
    "on purpose as --iv 0000000000000000.";
// Begins with a space because it continues the last sentence of kIVHelp on the same line.
const char* const kIVNeeded = " It is needed unless the mode is ecb.\n";

// Describes IV options that may be repeated, as in the identify example below, which passes two
// --iv-text candidates.
const char* const kIVCandidatesHelp =
    "IV candidates: --iv HEX, --iv-text TEXT and --iv-file PATH, each as often as needed, read as for the\n"
    "other commands and folded onto 8 bytes by XOR; the all-zero IV is always tried.\n";
// The leading line break leaves a blank line between this paragraph and the text printed before
// it.
const char* const kTextHelp =
    "\nTEXT is the last argument and taken literally. A printable TEXT (decrypt-string, decode) may begin with\n"
    "'-', as one ciphertext in 64 does: a last argument made of the printable alphabet is TEXT unless it is\n"
    "exactly one of the command's options (as -h or --raw) or the value of the option before it. A plain TEXT\n"
    "(encrypt-string, encode) beginning with one '-' is TEXT likewise; one beginning with \"--\" must follow\n"
    "'--'. Any TEXT may follow '--'.\n";

const char* const kModeHelp = "MODE is ecb, cbc, cfb or ofb, in any case; the default is cbc.\n";

// Ends mid-line, with no line break, so the caller decides what follows the description.
const char* const kToolDescription =
    "tarquel: Blowfish encryption of files, pipes and strings in the formats of the Tarquel component\n"
    "(ECB, CBC, CFB and OFB on whole 64-bit blocks, block padding, no header), its CBC-MAC and its\n"
    "printable text.";

// Each example line is a separate literal; the compiler joins adjacent literals into one string,
// so order and spacing here are exactly what the user sees.
const char* const kToolFooterEnd =
    "\nExit status: 0 on success; 1 on a failure, with the component's message on standard error, after\n"
    "the file concerned and before the system's reason (for example \"tarquel: notes.bf: Tarquel: Error\n"
    "writing output file (No space left on device)\"); 2 on a usage error. Keys and IVs are never printed.\n"
    "\n'tarquel help COMMAND' or 'tarquel COMMAND --help' explains each command.\n";

const char* const kExamples =
    "\nExamples:\n"
    "  echo 'my secret key' > key && chmod 600 key\n"
    "  tarquel encrypt --key-file key --iv-text 'iv bytes' -i notes.txt -o notes.bf\n"
    "  tar c docs | tarquel encrypt --key-file key --iv-text 'iv bytes' > docs.tar.bf\n"
    "  tarquel decrypt --key-file key --iv-text 'iv bytes' -i notes.bf -o notes.txt\n"
    "  tarquel decrypt-string --key-file key --iv-text 'iv bytes' --lines < column.txt > clear.txt\n"
    "  tarquel encrypt-string --key-file key --iv-text 'iv bytes' --csv email,3 -i people.csv -o people.bf.csv\n"
    "  tarquel identify --key-file key --iv-text 'old iv' --iv-text 'iv bytes' --csv email -i people.bf.csv\n"
    "  tarquel help decrypt-string\n";

} // namespace tarquel::cli::help
