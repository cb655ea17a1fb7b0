// The command table: every command's usage line, help and options, and the
// function that runs it.
#include "CommandTable.h"

#include "Options.h"

namespace tarquel::cli {

// The usage of the whole tool, one line per command, with columns padded by hand. UsageLine
// returns it for a name that is not in the table. Each line repeats a row's Args by hand, so a
// change to a row's options needs the same change here; the options actually accepted come only
// from the Takes bits.
const char* const kSynopsis =
    "tarquel encrypt        [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--force]\n"
    "tarquel decrypt        [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--lax-padding]\n"
    "tarquel encrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--raw [--force] | --lines [--chain] [-z] "
    "[--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]\n"
    "tarquel decrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--lax-padding] [--raw | --lines [--chain] [-z] "
    "[--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]\n"
    "tarquel mac            KEY IV [-i IN]\n"
    "tarquel identify       KEY [IV]... [-i IN] (--lines [-z] [--max-line SIZE] | --csv COLUMN [--no-header] "
    "[--delimiter C] | FILE...) [--json]\n"
    "tarquel encode         [TEXT]\n"
    "tarquel decode         [TEXT]\n"
    "tarquel version\n"
    "tarquel help           [COMMAND]\n";

namespace {

// The -i help for the commands that read IN as one whole file or stream.
constexpr const char* kFileInput = "input file; default or '-': standard input";
// identify's -i help: its IN is read only as --lines or --csv samples, while FILE arguments are
// read through O.Files instead.
constexpr const char* kSampleInput = "input of --lines or --csv; default or '-': standard input";

// Each row gives the name, the Args summary that UsageLine prints, a one-line summary, and the
// Details paragraph that Footer puts first. Then come the Takes bits that DeclareOptions reads,
// the -i help (nullptr exactly in the rows without kInputOption), a flag set only for
// decrypt-string and decode, and the function that runs the command. help alone has a null
// function. Args and Details are prose written by hand; what a command accepts follows only from
// its Takes bits.
const CommandEntry kCommands[] = {
    {"encrypt", "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--force]", "Encrypt a file or a pipe",
     "Encrypts IN (default: standard input) into OUT (default: standard output): the data with block padding\n"
     "(1 to 8 bytes, each holding their count), encrypted block by block, with no header. The result is the\n"
     "same whether IN and OUT are files or pipes. For 16-byte keys it equals the output of\n"
     "'openssl enc -bf-cbc -K KEY -iv IV' in cbc mode and of 'openssl enc -bf-ecb -K KEY' in ecb mode.\n"
     "A progress line goes to standard error when it is a terminal and IN holds at least 64 MiB, or\n"
     "always with --progress; never with --quiet.\n"
     "An OUT that is a regular file or a new path is written under a temporary name in its folder, flushed\n"
     "to disk and renamed over OUT only on success, keeping OUT's permission bits; on a failure, or on\n"
     "SIGINT, SIGTERM or SIGHUP, the temporary file is removed and an old OUT stays as it was. Other\n"
     "outputs (standard output, pipes, devices, /dev/stdout and other names of open descriptors) are written\n"
     "through, never renamed over. A symbolic link as OUT stays: the file it leads to is written. An OUT that\n"
     "is the key or IV file is refused. A regular IN that changes size while it is read fails the run. Raw\n"
     "ciphertext is not written to a terminal unless --force.\n",
     kModeOption | kKeyOptions | kIVOption | kInputOption | kOutputOption | kForceOption | kProgressOptions, kFileInput,
     false, RunEncrypt},
    {"decrypt", "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--lax-padding]",
     "Decrypt a file or a pipe",
     "Decrypts IN (default: standard input) into OUT (default: standard output) and removes the padding.\n"
     "The key, mode and IV must be those of the encryption. Progress and OUT as for encrypt.\n"
     "The padding is checked strictly: the last block must end in a count p from 1 to 8 repeated p times,\n"
     "which catches most wrong keys and modes and most ciphertexts cut short (about 1 in 256 passes), but\n"
     "never a wrong IV in cbc or cfb mode: that garbles only the first block and leaves the padding valid.\n"
     "--lax-padding applies the component's own rule instead: only a count longer than the data fails.\n"
     "--expect utf8 makes a plaintext that is not UTF-8 text a failure, which catches most wrong IVs on text\n"
     "(not a one-character slip in a cbc IV, which may change one byte to another valid one); the plaintext\n"
     "is checked in OUT, which must then be a file, before OUT is put in place.\n",
     kModeOption | kKeyOptions | kIVOption | kInputOption | kOutputOption | kProgressOptions | kDecryptChecks,
     kFileInput, false, RunDecrypt},
    {"encrypt-string",
     "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--raw [--force] | --lines [--chain] [-z] [--keep-going] [--max-line "
     "SIZE] "
     "| --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]",
     "Encrypt a string into printable text",
     "Encrypts TEXT, or without it all of standard input taken exactly, and prints the ciphertext as\n"
     "printable text followed by a line break. With --raw the ciphertext is written as raw bytes instead.\n"
     "With --lines every input line is a string of its own and every output line its printable ciphertext;\n"
     "the IV is loaded afresh before each line, or with --chain the chain runs on from line to line. A bad\n"
     "line stops the run with its line number. A line break is \"\\n\" or \"\\r\\n\"; a line holding any other\n"
     "carriage return is a bad line, since its plaintext could not come back as one line. With -z (--null) records "
     "end\n"
     "in NUL bytes instead, in and out. With --keep-going a bad record gives an empty output line, is named\n"
     "on standard error and the run goes on, ending with exit status 1. A record longer than --max-line\n"
     "SIZE bytes (default 64M; suffixes K, M, G) is a bad record.\n"
     "With --csv COLUMNS the input is a CSV file (RFC 4180; a header row unless --no-header; fields\n"
     "separated by --delimiter, default ',', or '\\t' or 'tab' for a tab) and the fields of the COLUMNS (header\n"
     "names, or positions from 1 as 2 or #2, separated by commas) are converted in every record, each a string\n"
     "of its own. A name the header holds twice, a plain number that is also a header name (write #2 for the\n"
     "position) and a column asked for twice are usage errors. With positions only and a header, the header\n"
     "row is shown on standard error, so that a forgotten --no-header is seen. A UTF-8 byte-order mark before\n"
     "the first record is kept in front of the output. Every field is written with its bytes unchanged,\n"
     "quoted only where it must be; records end as they ended in the input (\"\\n\", \"\\r\\n\" or \"\\r\").\n"
     "A bad field stops the run with its record and column; with --keep-going it is written empty.\n"
     "Input from IN (default: standard input; not with TEXT), output to OUT as for encrypt. Raw ciphertext\n"
     "is not written to a terminal unless --force. When records failed under --keep-going, a file OUT stays\n"
     "as it was (IN may be OUT) and the result is kept beside it as OUT.partial-XXXXXX, named on standard\n"
     "error.\n",
     kModeOption | kKeyOptions | kIVOption | kInputOption | kOutputOption | kForceOption | kStringForms | kTextArgument,
     kFileInput, false, RunEncryptString},
    {"decrypt-string",
     "[-m MODE] KEY [IV] [-i IN] [-o OUT] [--lax-padding] [--raw | --lines [--chain] [-z] [--keep-going] "
     "[--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C] [--keep-going]] [TEXT]",
     "Decrypt a string from printable text",
     "Decrypts TEXT, or without it standard input, written by encrypt-string with the same options, and\n"
     "writes the plaintext exactly, with nothing added. Printable input may end with one line break; with\n"
     "--raw the input is raw bytes taken exactly. --lines, --chain, -z, --keep-going and --max-line work as\n"
     "for encrypt-string, one plaintext per output line: a plaintext holding a line break (with -z, a NUL\n"
     "byte) is a bad record. --csv and its options, -i and -o work as for encrypt-string. The padding is\n"
     "checked strictly unless --lax-padding, as for decrypt; it never catches a wrong IV in cbc or cfb mode.\n"
     "--expect utf8 makes a plaintext (a value, line or field) that is not UTF-8 text a bad one, which\n"
     "catches most wrong IVs on text.\n",
     kModeOption | kKeyOptions | kIVOption | kInputOption | kOutputOption | kStringForms | kDecryptChecks |
         kTextArgument,
     kFileInput, true, RunDecryptString},
    {"mac", "KEY IV [-i IN]", "Print the CBC-MAC of a file or a pipe",
     "Encrypts IN (default: standard input) in cbc mode, padded as encrypt pads, into nothing and prints\n"
     "the CBC-MAC, the last ciphertext block, as 16 capital hexadecimal digits and a line break.\n",
     kKeyOptions | kIVOption | kInputOption, kFileInput, false, RunMac},
    {"identify",
     "KEY [IV]... [-i IN] (--lines [-z] [--max-line SIZE] | --csv COLUMN [--no-header] [--delimiter C] | FILE...) "
     "[--json]",
     "Find the mode, form and IV that encrypted some values",
     "Given the key and samples of data written by an unknown program, tries every mode (ecb, cbc, cfb,\n"
     "ofb), every form a value may hold its ciphertext in (the component's printable text, hexadecimal,\n"
     "standard Base64, and for FILEs their raw bytes), the all-zero IV and every IV given, and ranks the\n"
     "combinations by how many samples decode to whole blocks with valid padding under the strict rule and\n"
     "by how plausible their plaintexts are (valid UTF-8, printable, the same character classes throughout).\n"
     "A combination whose first block looks garbled while the rest reads well has the right mode and a\n"
     "wrong IV, and is named so. Samples are the lines of IN (--lines; -z and --max-line as for\n"
     "decrypt-string), the fields of one CSV column of IN (--csv; --no-header and --delimiter as for\n"
     "decrypt-string), or whole FILEs. At most 256 samples, spread over the input, are looked at, fewer when\n"
     "the answer is clear early.\n"
     "Prints the ranking and, when one combination stands out, the command that decrypts the data that\n"
     "way; with --json the same as one JSON object. Exit status 0 when one combination stands out, 1 when\n"
     "none does (nothing fits, a tie, or only a wrong IV), 2 on a usage error. Keys and IVs are never\n"
     "printed: the command names them as given, or as $KEY and $IV where they were given as text.\n",
     kKeyOptions | kIVCandidates | kInputOption | kSampleForms, kSampleInput, false, RunIdentify},
    {"encode", "[TEXT]", "Bytes to printable text",
     "Prints TEXT, or all of standard input, in the component's printable form and a line break.\n", kTextArgument,
     nullptr, false, RunEncode},
    {"decode", "[TEXT]", "Printable text to bytes",
     "Writes the bytes of the printable TEXT, or of standard input (which may end with one line break),\n"
     "exactly.\n",
     kTextArgument, nullptr, true, RunDecode},
    {"version", "", "Print the component's version", "Prints the component's version text.\n", 0, nullptr, false,
     RunVersion},
    {"help", "[COMMAND]", "Explain the tool or one command", "Prints the help of COMMAND, or of the tool.\n",
     kTopicArgument, nullptr, false, nullptr},
};

} // namespace

std::span<const CommandEntry> CommandTable() {
    // The array has static storage, so the span and every pointer into it, such as FindCommand's
    // result, stay valid for the whole run. Rows come in table order.
    return kCommands;
}

const CommandEntry* FindCommand(std::string_view Name) {
    // A linear, exact and case-sensitive comparison over the ten rows; the first match wins, so
    // each name must appear only once.
    for (const CommandEntry& C : kCommands)
        if (Name == C.Name) return &C;
    // Returned for any name not in the table, the empty name included.
    return nullptr;
}

std::string UsageLine(std::string_view Name) {
    const CommandEntry* C = FindCommand(Name);
    // An unknown name gives the full synopsis rather than an error, so a mistyped command name
    // still shows every form.
    if (!C) return kSynopsis;
    // A space separates the name from Args only when Args is not empty: "version" gives "tarquel
    // version\n" and "help" gives "tarquel help [COMMAND]\n". There is a single space here rather
    // than the synopsis's padding.
    return std::string("tarquel ") + C->Name + (*C->Args ? " " : "") + C->Args + "\n";
}

} // namespace tarquel::cli
