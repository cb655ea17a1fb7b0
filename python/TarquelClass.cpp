// tarquel.Tarquel: construction, the modes, key and IV, blocks, strings, the
// CBC-MAC, burn and the version.
#include <algorithm>
#include <memory>

#include "Bindings.h"
#include "Convert.h"

namespace tarquel::python {

namespace py = pybind11;

namespace {

// Binds the Python class tarquel.Tarquel to a PyTarquel wrapper. Each bound method calls
// Self.Use() and forwards to the returned component, so the key, the modes and the chaining
// register live in that one component and persist between calls. Arguments arrive as ByteArg,
// which is bytes or a str taken as UTF-8. Single blocks pass through to_block, which raises
// ValueError for any length but 8 before the component is reached, and come back through
// block_bytes. Outside ECB, load_iv has to run before each new chained message, and cbc_mac reads
// the register that the last CBC encryption left behind.
TBlock to_block(const ByteArg& Block) {
    if (Block.Data.size() != 8) throw py::value_error("a block has 8 bytes, not " + std::to_string(Block.Data.size()));
    TBlock Out;
    std::copy_n(Block.Data.begin(), 8, Out.begin());
    return Out;
}

// Builds the bytes object from Block.size() raw bytes, which is 8 for a block that came from
// to_block.
py::bytes block_bytes(const TBlock& Block) {
    return {reinterpret_cast<const char*>(Block.data()), Block.size()};
}

constexpr const char* kInitDoc = R"(Creates a component with no key and no IV.

mode: the chaining mode, "ecb", "cbc", "cfb" or "ofb" (all on whole
    64-bit blocks).
string_mode: the form of encrypted strings, "encode" for printable text
    (str) or "normal" for raw bytes.)";

constexpr const char* kInitialiseDoc = R"(Loads a key of 1 to 56 bytes and runs the key schedule.

A str is taken as its UTF-8 bytes. A key of another length raises
TarquelKeyError "Tarquel: Key must be between 1 and 56 bytes" and leaves the
previous key in force. The IV and the chaining register are kept.)";

constexpr const char* kLoadIVDoc = R"(Loads the IV into the chaining register.

Its bytes (a str as UTF-8) are folded onto 8 bytes by XOR; a shorter IV
leaves the rest zero, an empty one gives 8 zero bytes. Needed in every
mode but ECB, and again whenever a new chained message starts.)";

constexpr const char* kEncryptBlockDoc = R"(Encrypts one 8-byte block in the current mode.

In CBC, CFB and OFB the chaining register moves on by the block, so
successive calls form one chained message.)";

constexpr const char* kDecryptBlockDoc = R"(Decrypts one 8-byte block in the current mode.)";

constexpr const char* kEncryptStringDoc = R"(Encrypts a whole string with block padding.

data: bytes, or a str taken as its UTF-8 bytes.
Returns the ciphertext as printable text (str) in string_mode "encode" and
as raw bytes in "normal". An empty input gives an empty result. The chain
starts where the previous operation left it; call load_iv first to start a
new message.)";

constexpr const char* kDecryptStringDoc = R"(Decrypts a whole string and removes the padding.

data: the printable text (str, or its ASCII bytes) in string_mode "encode",
    raw bytes in "normal".
Returns the plaintext as bytes. A character outside the printable alphabet
raises ConvertError, a ciphertext shorter than one block InputError.)";

constexpr const char* kMacDoc = R"(The CBC-MAC as 16 capital hexadecimal digits.

The chaining register after a message was encrypted in CBC mode from a
freshly loaded IV: the last ciphertext block. TarquelKeyError "Tarquel: Mode
must be CBC for CBCMAC" in any other mode.)";

constexpr const char* kMacBytesDoc = R"(The CBC-MAC as 8 bytes; see cbc_mac().)";

constexpr const char* kBurnDoc = R"(Forgets the key and the IV and wipes the key schedule.

Every data operation then raises "Tarquel: Key not set" until a key is
loaded again. The modes are kept.)";

} // namespace

void bind_component(TarquelClass& C) {
    // Both names are converted before make_unique runs, so a bad mode or string_mode name fails
    // before any PyTarquel is built; the defaults are "cbc" and "encode".
    C.def(py::init([](const std::string& Mode, const std::string& StringMode) {
              return std::make_unique<PyTarquel>(cipher_mode_from_name(Mode), string_mode_from_name(StringMode));
          }),
          py::arg("mode") = "cbc", py::arg("string_mode") = "encode", kInitDoc);

    C.def_property(
        "mode", [](PyTarquel& Self) { return cipher_mode_name(Self.Use()->GetCipherMode()); },
        [](PyTarquel& Self, const std::string& Name) { Self.Use()->SetCipherMode(cipher_mode_from_name(Name)); },
        "The chaining mode: \"ecb\", \"cbc\", \"cfb\" or \"ofb\". Changing it keeps the key and the chaining "
        "register.");
    C.def_property(
        "string_mode", [](PyTarquel& Self) { return string_mode_name(Self.Use()->GetStringMode()); },
        [](PyTarquel& Self, const std::string& Name) { Self.Use()->SetStringMode(string_mode_from_name(Name)); },
        "The form of encrypted strings: \"encode\" (printable text, str) or \"normal\" (raw bytes).");
    // Static and read-only, so it can be read from the class itself; the class object that
    // pybind11 passes in is ignored.
    C.def_property_readonly_static(
        "version", [](const py::object&) { return TTarquel::GetVersion(); }, "The component's version text.");

    C.def(
        "initialise", [](PyTarquel& Self, const ByteArg& Key) { Self.Use()->InitialiseString(Key.Data); },
        py::arg("key"), kInitialiseDoc);
    C.def(
        "load_iv",
        [](PyTarquel& Self, const ByteArg& IV) {
            // LoadIV is called on the wrapper rather than on the component, but the object from
            // Use() is kept alive around it, as every other method does.
            auto Lease = Self.Use();
            Self.LoadIV(IV.Data);
        },
        py::arg("iv"), kLoadIVDoc);
    C.def(
        "burn",
        [](PyTarquel& Self) {
            // Held for the same reason as in load_iv: Burn goes to the wrapper while the Use()
            // result stays alive.
            auto Lease = Self.Use();
            Self.Burn();
        },
        kBurnDoc);

    C.def(
        "encrypt_block",
        [](PyTarquel& Self, const ByteArg& Block) {
            // The block is processed in place, with input and output in the same buffer; to_block
            // has already copied the caller's bytes, so the argument is left unchanged.
            TBlock Out = to_block(Block);
            Self.Use()->EncryptBlock(Out, Out);
            return block_bytes(Out);
        },
        py::arg("block"), kEncryptBlockDoc);
    C.def(
        "decrypt_block",
        [](PyTarquel& Self, const ByteArg& Block) {
            TBlock Out = to_block(Block);
            Self.Use()->DecryptBlock(Out, Out);
            return block_bytes(Out);
        },
        py::arg("block"), kDecryptBlockDoc);

    C.def(
        "encrypt_string",
        [](PyTarquel& Self, const ByteArg& Data) {
            // One Use() result serves both calls, so the string mode that picks str or bytes is
            // the mode EncryptString used; smEncode gives str, smNormal gives bytes.
            auto T = Self.Use();
            return TextOrBytes{T->EncryptString(Data.Data), T->GetStringMode() == smEncode};
        },
        py::arg("data"), kEncryptStringDoc);
    C.def(
        "decrypt_string",
        [](PyTarquel& Self, const ByteArg& Data) {
            auto T = Self.Use();
            // Before any decryption, compares whether the argument came as text against the
            // current string mode.
            check_ciphertext_type(Data.FromText, T->GetStringMode());
            return py::bytes(T->DecryptString(Data.Data));
        },
        py::arg("data"), kDecryptStringDoc);

    C.def(
        "cbc_mac",
        [](PyTarquel& Self) {
            std::string MAC;
            Self.Use()->CBCMACString(MAC);
            return MAC;
        },
        kMacDoc);
    C.def(
        "cbc_mac_bytes",
        [](PyTarquel& Self) {
            // Zero-initialised; CBCMACBlock fills it, or raises outside CBC mode.
            TBlock MAC{};
            Self.Use()->CBCMACBlock(MAC);
            return block_bytes(MAC);
        },
        kMacBytesDoc);

    C.def("__repr__", [](PyTarquel& Self) -> std::string {
        // Checked before Use(), so the repr of an object that is already busy returns fixed text
        // instead of calling Use() again.
        if (Self.Busy()) return "<tarquel.Tarquel, busy>";
        auto T = Self.Use();
        return "<tarquel.Tarquel mode=\"" + cipher_mode_name(T->GetCipherMode()) + "\" string_mode=\"" +
               string_mode_name(T->GetStringMode()) + "\" key " + (T->KeyLoaded() ? "loaded" : "not loaded") + ">";
    });
}

} // namespace tarquel::python
