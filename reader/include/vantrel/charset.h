// Bytes and their charset, and the one converter between Unicode and GBK.
//
// Links carry the address's bytes without saying how they are encoded. Most
// were written from GBK (code page 936), the system code page of the
// download managers' users, and so is every link Vantrel writes; some newer
// ones from UTF-8. Many short GBK words are valid UTF-8 too ("小说" is the
// bytes of "С˵"), so GBK is the reading unless the bytes give evidence for
// UTF-8. detectCharset says:
//   - ascii:  every byte is below 0x80;
//   - utf-8:  valid UTF-8 with at least one multibyte sequence, when its GBK
//             reading is not plain GB2312 text (ASCII and GB2312's two-byte
//             characters), or when it is, but every character outside ASCII
//             is a CJK ideograph, kana, CJK punctuation or a full-width form;
//   - gbk:    otherwise, when every byte above 0x7F is a lead byte 0x81-0xFE
//             followed by a trail byte 0x40-0x7E or 0x80-0xFE;
//   - binary: anything else.
// Where both readings make sense, GBK wins: "café" in UTF-8 reads as "caf茅".
//
// GbkConverter converts with the system's own code page 936: ICU's on Linux,
// Windows' on Windows. The two agree on every GBK character; where their code
// pages differ (a byte that is not GBK) the README lists each one's reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

enum class Charset : std::uint8_t { Ascii, Utf8, Gbk, Binary };

// "ascii", "utf-8", "gbk" or "binary".
[[nodiscard]] std::string_view charsetName(Charset charset) noexcept;

// ASCII without a zero byte: the same bytes in every charset, and all of
// them bytes an address can hold.
[[nodiscard]] bool isPlainAscii(std::string_view bytes) noexcept;
[[nodiscard]] bool isValidUtf8(std::string_view bytes) noexcept;
[[nodiscard]] bool isValidGbk(std::string_view bytes) noexcept;
[[nodiscard]] Charset detectCharset(std::string_view bytes) noexcept;

// Appends the UTF-8 form of bytes that are meant as UTF-8, with U+FFFD for
// each maximal run that is not valid UTF-8 (as Unicode recommends).
void appendUtf8Replacing(std::string_view bytes, std::string& utf8);

// Whether a character hides itself or moves the text around it when shown,
// and so can make an address pose as another: the format characters
// (Unicode's category Cf: the bidirectional controls U+202A-U+202E,
// U+2066-U+2069, U+200E and U+200F, the zero-width ones, the byte-order
// mark, ...), the line and paragraph separators (Zl, Zp) and the controls
// (Cc: escape, backspace, U+0085, ...) other than the tab, CR and LF, which
// show as the blank and line breaks they are. As Unicode 15.0 has them, the
// same on every platform.
[[nodiscard]] bool isHiddenCharacter(char32_t character) noexcept;

// Appends UTF-16 as UTF-8; half a surrogate pair becomes U+FFFD.
void appendUtf8(std::u16string_view utf16, std::string& utf8);

// UTF-8 to UTF-16 a piece at a time, for text too long to convert at once:
// writes into `out`, which has room for `room` units (at least 2), the UTF-16
// of as much of `utf8` as fits, never half a surrogate pair, with U+FFFD for
// each maximal run that is not UTF-8 (as appendUtf8Replacing). Returns the
// bytes it read; `written` is set to the units it wrote.
std::size_t utf8ToUtf16(std::string_view utf8, char16_t* out, std::size_t room, std::size_t& written) noexcept;

// Appends a character as its UTF-8 bytes, percent-encoded ("%E4%B8%AD"):
// how a character that GBK cannot hold travels in a GBK address.
void appendPercentEncoded(char32_t character, std::string& out);

namespace detail {
struct GbkBackend;
struct GbkBackendDeleter {
    void operator()(GbkBackend* backend) const noexcept;
};
}  // namespace detail

// Unicode to GBK and back. Opens the system's converter on first use, so
// that a program that never converts never pays for it. Not for use from two
// threads at once; a converter per thread is cheap.
//
// Unicode to GBK never loses a character: one that GBK cannot hold (an emoji,
// Hangul, a CJK character outside GBK), U+0000 (an address never holds a zero
// byte) and half a surrogate pair (as U+FFFD) are written as their UTF-8
// bytes, percent-encoded. GBK to Unicode gives U+FFFD for each byte sequence
// that is not a character of the code page; it never writes more UTF-16
// units than it reads bytes. Everything runs in linear time.
class GbkConverter {
public:
    GbkConverter() noexcept;
    ~GbkConverter();
    GbkConverter(GbkConverter&&) noexcept;
    GbkConverter& operator=(GbkConverter&&) noexcept;

    // Whether the system has a GBK converter, checked without opening it.
    // Without one no address could be read or written right, so no program
    // starts (NO_GBK_CONVERTER_MESSAGE): a window would otherwise write the
    // link of an empty address.
    [[nodiscard]] static bool systemHasGbk() noexcept;

    // Opens the converter if need be; false when the system has none, and
    // then every conversion below leaves its output as it was.
    [[nodiscard]] bool available();

    void appendGbk(std::u16string_view utf16, std::string& gbk);
    // Bytes that are not valid UTF-8 are taken as U+FFFD. Says whether all
    // of `utf8` was valid UTF-8 (false, too, when the system has no converter).
    bool appendGbkFromUtf8(std::string_view utf8, std::string& gbk);

    // Writes at most gbk.size() units; returns the end of what it wrote.
    char16_t* toUtf16(std::string_view gbk, char16_t* out);
    void appendUtf8(std::string_view gbk, std::string& utf8);

private:
    // Ask the system's converter, the first time a character or a pair is
    // met, and keep its answer in gbkOf_ or unicodeOf_.
    std::uint16_t askSystemForGbkBytes(char16_t c);
    char16_t askSystemForCharacter(unsigned char lead, unsigned char trail);
    // Writes the GBK bytes of `c`, a BMP character but no surrogate, or its
    // percent-encoded UTF-8 where GBK has none; returns the end.
    char* putGbk(char16_t c, char* out);
    // The character of a lead and a trail byte, asked for on first use: the one
    // lookup behind both readings of GBK. NOT_ONE_UNIT when the system's
    // converter does not read the pair as one character.
    char16_t pairUnicode(unsigned char lead, unsigned char trail);

    std::unique_ptr<detail::GbkBackend, detail::GbkBackendDeleter> backend_;
    bool opened_ = false;
    // The GBK bytes of each BMP character met so far: 0 not yet known; below
    // 0x100 one byte; 0xFFFF none; otherwise lead byte << 8 | trail byte.
    std::unique_ptr<std::uint16_t[]> gbkOf_;
    // The character of each two-byte sequence met so far, indexed by
    // (lead & 0x7F) << 8 | trail: 0 not yet known; NOT_ONE_UNIT when the
    // system's converter does not read the two bytes as one character.
    static constexpr char16_t NOT_ONE_UNIT = 0xFFFF;
    std::unique_ptr<char16_t[]> unicodeOf_;
};

// Why a program does not start when systemHasGbk() says no, as a terminal's
// line says it after "program: ".
inline constexpr std::string_view NO_GBK_CONVERTER_MESSAGE =
    "this system has no GBK converter (the ICU data, or code page 936 on Windows); cannot start";

}  // namespace vantrel
