#pragma once
// Entry points that feed arbitrary bytes to the macro compiler and decompiler. Each returns false when an
// invariant breaks; the robustness tests run them on seeded random input, and a fuzzer can wrap them:
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) { if (!macrofuzz::Source(d, n)) abort(); return 0; }
#include "macro/MacroCompiler.h"
#include "macro/MacroDecompiler.h"
#include "macro/MacroFiles.h"
#include "platform/TextFile.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace macrofuzz {

// The bytes a decoder memory gives back after recompile -> compile: every byte of a macro, in order, with
// the exceptions the language makes. Bytes outside a macro, bytes that are no command and conditions
// the language does not have are left out, and so are numbers outside the language's ranges (a function
// above 44, a SUSI function outside 22..28, a flag above 7: those lines fail to compile); a two-byte
// command ending past entry 255 is left out (a program ends there; entry 256 is no part of it); 83 reads as 82; an output or function with both state bits
// toggles; the unused bits of a function byte and of a set-flag parameter come back cleared; the walk
// stops at the 51st macro. `failing` counts the rows whose source line does not compile.
inline std::vector<int> RoundTripBytes(const BlockArray& mem, int& failing) {
    std::vector<int> out;
    failing = 0;
    auto byteAt = [&mem](int i) { return i >= 1 && i <= 255 && mem[i] >= 0 && mem[i] <= 255 ? mem[i] : -1; };
    bool in = false;
    int macros = 0;
    for (int p = 1; p <= 255; ++p) {
        const int b = byteAt(p);
        const int g = b < 0 ? -1 : b / 32;
        if (!in && g != 4) continue;
        if (b < 0) continue;
        const int cond = b & 15;
        const bool numbered = (g >= 3 && g <= 6) && ((cond >= 8 && cond <= 11) || cond == 15);
        const bool two = g == 1 || b == 65 || b == 232 || b == 254 || numbered;
        const int next = byteAt(p + 1);
        if (two && next < 0) continue;
        if (g == 4) {
            if (macros == 50) break;
            ++macros;
            in = true;
        }
        if (two) ++p;
        switch (g) {
        case 0: out.push_back(b & 16 ? 16 + (b & 7) : b); break;
        case 1:
            if (next > 44) ++failing;
            else out.insert(out.end(), {b & 16 ? 48 : (b & 8 ? 40 : 32), next});
            break;
        case 2:
            if (b == 65) out.insert(out.end(), {b, next});
            else if ((b >= 64 && b <= 67) || (b >= 80 && b <= 82) || b >= 88) out.push_back(b);
            else if (b == 83) out.push_back(82);
            break;
        case 3: case 4: case 5: case 6:
            if (cond == 7 || (cond >= 12 && cond <= 14)) ++failing;
            else if ((cond == 8 && next > 44) || (cond == 9 && (next < 22 || next > 28)) || (cond == 15 && next > 7))
                ++failing;
            else if (numbered) out.insert(out.end(), {b, next});
            else out.push_back(b);
            break;
        case 7:
            if (b == 232) out.insert(out.end(), {b, next});
            else if (b == 254) out.insert(out.end(), {b, 16 + 8 * ((next >> 3) & 1) + (next & 7)});
            else if (b <= 227 || (b >= 229 && b <= 231) || b == 255) out.push_back(b);
            if (b == 255) in = false;
            break;
        }
    }
    return out;
}

inline bool CompiledSoundly(const macro::CompileResult& r) {
    if (r.stored < 0 || r.stored > macro::kMemoryBytes) return false;
    if (r.overflow != (r.stored == macro::kMemoryBytes)) return false;
    for (int k = 1; k <= macro::kMemoryBytes; ++k) {
        const int v = r.bytes[static_cast<size_t>(k)];
        if (v < 0 || v > 255) return false;
        if (k > r.stored && v != 255) return false;
    }
    return true;
}

// A memory image recompiled and compiled again: the bytes RoundTripBytes expects, and never an overflow (the
// source of a memory must always fit again). A second pass changes nothing.
inline bool MemoryImage(const BlockArray& mem, MacroTab& tab, std::string* why = nullptr) {
    auto fail = [why](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    const macro::RecompileResult r = macro::recompile_memory(mem, tab);
    if (r.macros < 0 || r.macros > MacroTab::MaxMacro || (r.tooMany && r.macros != MacroTab::MaxMacro))
        return fail("macro count " + std::to_string(r.macros));
    // The editor saves and writes back from its rows, not from the walk's lines: the rows must give the
    // same source, and the editor file must carry every one of them.
    if (macro::source_lines(tab, r.macros) != r.source) return fail("the rows give another source than the walk");
    static MacroTab reopened;
    int count = -1;
    if (!macro::read_imd(macro::imd_lines(tab, r.macros), reopened, count) || count != r.macros || !(reopened == tab))
        return fail("the editor file of the rows opens as another table");
    const macro::CompileResult c = macro::compile_lines(r.source);
    if (!CompiledSoundly(c)) return fail("compile result out of bounds");
    int failing = 0;
    const std::vector<int> expected = RoundTripBytes(mem, failing);
    if (!c.overflow && c.errors != failing)
        return fail("errors " + std::to_string(c.errors) + ", expected " + std::to_string(failing));
    const size_t n = std::min<size_t>(expected.size(), macro::kMemoryBytes);
    if (c.overflow != (expected.size() >= macro::kMemoryBytes)) return fail("overflow " + std::to_string(c.overflow));
    if (static_cast<size_t>(c.stored) != n)
        return fail("stored " + std::to_string(c.stored) + ", expected " + std::to_string(n));
    for (size_t i = 0; i < n; ++i)
        if (c.bytes[i + 1] != expected[i])
            return fail("byte " + std::to_string(i + 1) + " is " + std::to_string(c.bytes[i + 1]) + ", expected " +
                        std::to_string(expected[i]));
    // A source that compiled whole is a program the compiler wrote: it must come back unchanged.
    if (c.errors != 0) return true;
    BlockArray again{};
    for (int k = 1; k <= macro::kMemoryBytes; ++k) again[k] = c.bytes[static_cast<size_t>(k)];
    const macro::CompileResult c2 = macro::compile_lines(macro::recompile_memory(again, tab).source);
    if (c2.overflow || c2.errors != 0 || c2.bytes != c.bytes) return fail("a second round trip changed the bytes");
    return true;
}

// A memory: a form byte, then the entries from CV 257 on (a short input leaves the rest erased). An odd form
// byte reads 16-bit entries, values no decoder byte can hold. Recompile, compile again, compare.
inline bool Memory(const uint8_t* data, size_t size, MacroTab& tab, std::string* why = nullptr) {
    BlockArray mem{};
    for (int k = 1; k <= 512; ++k) mem[k] = 255;
    // The first byte chooses the form, the rest is the memory.
    const bool wide = size > 0 && (data[0] & 1);
    for (int k = 1; k <= 256; ++k) {
        if (wide) {
            const size_t at = 1 + 2 * static_cast<size_t>(k - 1);
            if (at + 1 >= size) break;
            mem[k] = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
        } else {
            if (static_cast<size_t>(k) >= size) break;
            mem[k] = data[k];
        }
    }
    return MemoryImage(mem, tab, why);
}

// An editor file (*.imd): what opens must be saved and opened again as the same table (macros 1..count,
// the rows in use; nothing else is written).
inline bool EditorFile(const uint8_t* data, size_t size, std::string* why = nullptr) {
    auto fail = [why](const std::string& w) {
        if (why) *why = w;
        return false;
    };
    auto lines = [](const QByteArray& bytes) { return plat::SplitLines(plat::DecodeCp1252(bytes)); };
    // Big tables: made once, as a fuzzer calls this many times.
    static MacroTab first, second;
    int count = -1;
    if (!macro::read_imd(lines(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))), first,
                         count))
        return true;
    if (count < 0 || count > MacroTab::MaxMacro) return fail("count " + std::to_string(count));
    const QByteArray saved = plat::JoinLinesCrLf(macro::imd_lines(first, count));
    int again = -1;
    if (!macro::read_imd(lines(saved), second, again)) return fail("the saved file does not open");
    if (again != count) return fail("count " + std::to_string(again) + ", expected " + std::to_string(count));
    for (int m = 0; m <= MacroTab::MaxMacro; ++m)
        for (int r = 0; r <= MacroTab::MaxRow; ++r) {
            const bool kept = m >= 1 && m <= count && r >= 1 && first(m, r).inUse();
            if (second(m, r) != (kept ? first(m, r) : leer_zeile))
                return fail("row " + std::to_string(r) + " of macro " + std::to_string(m) + " changed");
        }
    return true;
}

inline bool Memory(const uint8_t* data, size_t size) {
    static MacroTab tab;
    return Memory(data, size, tab);
}

// A source file's bytes: every line through the tokeniser and the encoder, then the whole compile.
inline bool Source(const uint8_t* data, size_t size) {
    const QStringList lines =
        plat::SplitLines(plat::DecodeCp1252(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
    for (const QString& l : lines) {
        QString line = l;
        macro::Tokens t;
        int count = 0;
        if (!macro::parser(line, t, count)) continue;
        if (count < 1 || count > macro::kMaxTokens + 1 || line.size() != l.size()) return false;
        const macro::Decoded d = macro::decode(t, count, line);
        if (d.CV1 < -1 || d.CV1 > 255 || d.CV2 < -1 || d.CV2 > 255) return false;
        if (d.CV1 < 0 && (d.CV2 >= 0 || d.text.isEmpty())) return false;
    }
    const macro::CompileResult r = macro::compile_lines(lines);
    if (!CompiledSoundly(r)) return false;
    // The program read back from a decoder compiles again: recompile -> compile gives its bytes.
    BlockArray mem{};
    for (int k = 1; k <= macro::kMemoryBytes; ++k) mem[k] = r.bytes[static_cast<size_t>(k)];
    static MacroTab tab;
    return r.overflow || MemoryImage(mem, tab);
}

}  // namespace macrofuzz
