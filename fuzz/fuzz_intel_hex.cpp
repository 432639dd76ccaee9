// Intel HEX, read by the service panel's update-file maker. A file that does not load leaves the flash
// image as it was; one that loads becomes an update file that the update's reader reads back to the
// same bytes.
#include "FuzzProgram.h"
#include "app/MainWin.h"
#include "update/Decoder.h"
#include "update/FlashLayout.h"
#include "update/FlashMaker.h"
#include "update/Update.h"

#include <memory>

namespace {

using Image = flashmaker::Image;

// The update file of the HEX file, read by the update.
void readBack(fuzzprog::Fuzz& f, const Image& made, bool boot, int blocks) {
    auto& upd = f.prg->Update();
    QString name = f.prg->path("Conf/fuzz.idu");
    IduFields fields;
    fuzzprog::check(upd.load_idu_file(fields, name) == Update::IduLoad::Loaded, "update file read");
    fuzzprog::check(fields[1] == (boot ? Update::BootKey : Update::AppKey), "update file key");
    fuzzprog::check(fields[5] == QStringLiteral("fuzz.hex"), "update file source name");
    const auto same = [&](int from, int to) {
        for (int a = from; a <= to; ++a)
            if (upd.FlashImage[a] != made[a]) return false;
        return true;
    };
    if (boot) {
        const int n = flashmaker::boot_block(blocks) * 512;
        fuzzprog::check(same(n, n + 1024) && same(64000, 64512), "boot update file bytes");
    } else {
        fuzzprog::check(f.prg->Decoder().BlockAnzahl == blocks, "update file block count");
        fuzzprog::check(same(0, blocks * 512), "update file bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The reader alone: all or nothing, and only bytes stored.
    auto before = std::make_unique<Image>();
    for (std::size_t a = 0; a < before->size(); ++a) (*before)[a] = static_cast<int>(a * 7 % 256);
    auto image = std::make_unique<Image>(*before);
    if (flashmaker::read_hex(text, *image) == flashmaker::HexRead::Loaded) {
        for (int v : *image) fuzzprog::check(v >= 0 && v <= 255, "hex byte");
    } else {
        fuzzprog::check(*image == *before, "a hex file that does not load changes nothing");
    }

    // The service panel: both update files, each for both flash sizes the input's length picks.
    f.write("Conf/fuzz.hex", data, size);
    const bool boot = size % 2 == 1;
    const int blocks = size % 4 < 2 ? flashlayout::k64.blocks : flashlayout::k32.blocks;
    auto& upd = f.prg->Update();
    auto& panel = f.prg->MainWin();
    f.prg->Decoder().BlockAnzahl = blocks;
    std::copy(before->begin(), before->end(), upd.FlashImage.begin());
    QFile::remove(f.prg->path("Conf/fuzz.idu"));
    f.choose({f.prg->path("Conf/fuzz.hex")});
    fuzzprog::run([&] {
        if (boot) panel.MakeBootIduCmd_Click();
        else panel.LoadHexFile_Click();
    });
    if (!QFile::exists(f.prg->path("Conf/fuzz.idu"))) {
        fuzzprog::check(std::equal(before->begin(), before->end(), upd.FlashImage.begin()),
                        "no update file, image unchanged");
        return 0;
    }
    auto made = std::make_unique<Image>();
    std::copy(upd.FlashImage.begin(), upd.FlashImage.end(), made->begin());
    fuzzprog::check(*made == *image, "the panel loads what the reader reads");
    fuzzprog::run([&] { readBack(f, *made, boot, blocks); });
    return 0;
}
