#pragma once
// Module Decoder: the decoder type list (Conf/Decoder.Ver) and its download, the identification of
// the maker's decoders by CV261..CV264, the bootloader block transfer of one 512-byte block, and the words
// about what a failed write left in the decoder. It owns the store of the CV blocks kept while their
// decoders hold none (KeptCvStore, kept()), which every write and read of the CV block tells, and what is
// known of the decoder in the tester (DecoderInTester), which every block write and erase asks first.
#include "link/BlockArray.h"
#include "link/BootKom.h"
#include "update/DecoderInTester.h"
#include "update/KeptCvStore.h"

#include <QString>
#include <array>
#include <bitset>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class Program;

class Decoder {
public:
    explicit Decoder(Program& prg);

    static constexpr int MaxRecords = 100;
    static constexpr int MaxFields = 20;
    static inline const QString ListHeader = QStringLiteral("##DecodertypenV1##");
    static inline const QString UpdateMarker = QStringLiteral("~Morventa2UpdateFile~");
    // The one spelling of the list for every file operation.
    static inline const QString ListFile = QStringLiteral("Conf/Decoder.Ver");
    static inline const QString TempFile = QStringLiteral("Conf/Decoder.temp");
    static inline const QString DownloadPath = QStringLiteral("/de_DE/service/download/software/decoder/");
    static inline const QString DefaultServer = QStringLiteral("https://download.korvalin.invalid");

    using Fields = std::array<QString, MaxFields + 1>;  // element 0 unused

    // ---- decoder type table ----
    // DecTab[record][field], records 1..DecAnzahl, fields 1..20 (index 0 unused).
    std::array<Fields, MaxRecords + 1> DecTab{};
    int DecAnzahl = 0;
    QString DecListVersion;
    std::optional<double> Boot24Version;
    std::optional<double> Boot32Version;

    // ---- identification state ----
    int CV261Wert = 0, CV262Wert = 0, CV263Wert = 0, CV264Wert = 0;
    int DecIndex = 0;
    double ArtNr = 0;  // 0: no decoder identified
    bool DecFlag64k = false;
    bool DecFlagAnalog = false;
    bool DecFlagCV12Bit1 = false;
    int DecFlagCV12Bit5 = 0;  // 0 false, 1 true, 2 one article number for an mfx and a DCC variant
    bool DecFlagFm1 = false, DecFlagFm2 = false, DecFlagFm3 = false;
    bool DecFlagSusi = false;
    bool DecFlagNoDrive = false;
    bool DecFlagG = false;
    std::array<int, 5> CVBlockNr{};  // 1 CV, 2 loco name, 3 function mapping, 4 curves
    int BlockAnzahl = 0;
    QString UpdateFileName;

    // ---- identification and block transfer ----
    // Status: 0 bootloader active, 10 it did not answer, 99 unknown type or faulty record, else the
    // programming status (2, 3, 4) of the CV access that failed. Callers switch track power on first.
    void find_decoder_type(int& Status);
    void find_decoder_record(int& Result, int ID261, int ID262, int ID263, int ID264);
    static QString id_byte_text(int value);
    // Result := 1 on failure, unchanged on success.
    void read_boot_block(BlockArray& Data, int BlockNr, int& Result);
    // What a block write left in the decoder: the new block, the old one (the failure came before the
    // erase), or none (erased and not written again, now or by an earlier write: a block stays empty
    // until a write of it succeeds).
    enum class BlockState { New, Old, Empty };
    BlockState write_block(const BlockArray& Data, int BlockNr);
    // Whether the decoder holds none of this block: a write erased it and none succeeded since, and no
    // read found data in it nor did a new identification take place.
    bool block_empty(int BlockNr) const;
    // How often a block transfer entered the bootloader again with its request reaching the tester; each
    // time CV254..CV256 may have been set to the request values in the decoder's CV block.
    int reentries() const { return reentries_; }
    // ---- what the windows do with an identified decoder ----
    // What a block holds, for the words about a failed write: 1..4 are the elements of CVBlockNr, the
    // macros live in block 121.
    enum BlockContent : int { NoContent = 0, CvContent = 1, NameContent, MappingContent, CurveContent, MacroContent };
    // Under the wait window (Caption, "Lade Daten"): track power on, the identification with its
    // bootloader start, then each block (image, element of CVBlockNr) in turn while all went well. A
    // failure is reported, after the failing routine's own box, with power on again and "CV's konnten
    // nicht gelesen werden!". The wait window is hidden either way. Returns 0 when everything was read.
    // A CV block read there that names no listed type is no data of the decoder: the images stay as they
    // were and no further block is read. Only an emptied block (is_emptied_cv_block) is called empty
    // (EmptyCvBlock); any other is another decoder's data or firmware (OtherDecoder), and so is, when
    // `held` gives the CV block of the decoder whose data the window holds, a block of another decoder
    // (same_decoder).
    int identify_and_read(const QString& Caption, std::initializer_list<std::pair<BlockArray*, BlockContent>> blocks,
                          const BlockArray* held = nullptr);
    static constexpr int EmptyCvBlock = 98;
    static constexpr int OtherDecoder = 97;
    // The CV block back into the decoder, with CV254..CV256 := 255 in the image first. A block that names
    // no listed type is not written (a box says so): the decoder would not be recognised with it. Like
    // every write of the CV block (write_block), one that leaves the decoder without it keeps the block on
    // disk (kept()).
    BlockState write_cv_block(BlockArray& cv);

    // ---- the CV blocks kept while their decoders hold none ----
    KeptCvStore& kept() { return kept_; }
    // A CV block the decoder lost: 255 in every byte but CV31, CV32 (the identification's pointer) and
    // CV254..CV256 (the bootloader request), which the program itself writes before it can read the block.
    static bool is_emptied_cv_block(const BlockArray& cv);
    // Whether CV261..CV268 of both blocks name one decoder: the same type and serial number. The one
    // comparison of decoders: the kept blocks, the decoder in the tester and the rescue ask it.
    static bool same_decoder(const BlockArray& a, const BlockArray& b);
    // "Art.Nr.  64101 mit der Seriennummer 0A0B0C0D": the decoder a CV block of a listed type belongs to.
    QString decoder_words(const BlockArray& cv);
    // CV261..CV264 as a running application answers them, read as the identification reads them (CV31 := 0
    // and CV32 := 255 first), without boxes; none when an access failed, with its programming status in
    // status when given (2: no answer).
    std::optional<std::array<int, 4>> read_type_ids(int* status = nullptr);
    // Whether the last identification read CV261..CV264 of the decoder as 255: its CV block is empty, it
    // names no type at all (rather than one the list lacks).
    bool identification_found_no_type() const { return idsErased_; }
    // The version command without a box: whether a bootloader answers. After a block read that got no answer
    // it tells a block the flash does not have (a decoder of the other flash size) from a line that broke off.
    bool bootloader_answers();
    // The blocks a failed write-back leaves the decoder without, in the order their words are given.
    using EmptyBlocks = std::set<BlockContent>;
    // A failed write in words: each block the decoder now holds none of (for the CV block, whether its values
    // are kept). A write of one block: its state.
    // sayOffer: the CV block's sentence names the offer of its kept values at the next read (not where a
    // pending rescue comes first and writes them).
    QString write_failure_text(const EmptyBlocks& empty, bool sayOffer = true);
    QString write_failure_text(BlockState state, BlockContent block, bool sayOffer = true);
    // The closing question of a window whose write-back failed (window: "Editor", "Fenster"). Its
    // default answer keeps the window, so the user's data stay and a new close writes again. True: close.
    bool close_anyway(const EmptyBlocks& empty, const QString& window);
    bool close_anyway(BlockState state, BlockContent block, const QString& window);

    // ---- the decoder in the tester ----
    // Every block write (transfer_block) goes only into the decoder it is meant for: the CV block into the
    // decoder it names, any other block into the decoder whose CV block the window read. Another decoder
    // gets nothing, and one box says so.
    // The same before the update's first erase, for the decoder whose CV261..CV268 meant holds: read from
    // its CV block when nothing is known of it. Unread: that read failed (the link has said why).
    enum class InTester { Meant, Another, Unread };
    InTester check_decoder_in_tester(const BlockArray& meant);
    // "Der Decoder im Tester ist nicht der Decoder Art.Nr. … mit der Seriennummer …!"
    QString another_decoder_sentence(const BlockArray& meant);
    // While one lives, an emptied CV block may take the data of the decoder the user named (name_decoder):
    // the way back and the rescue ask whose block it is, as nothing in an emptied block can tell.
    class UserNaming {
    public:
        explicit UserNaming(Decoder& d) : d_(d) { d_.inTester_.name_by_user(std::nullopt); }
        ~UserNaming() { d_.inTester_.name_by_user(std::nullopt); }
        UserNaming(const UserNaming&) = delete;
        UserNaming& operator=(const UserNaming&) = delete;

    private:
        Decoder& d_;
    };
    void name_decoder(const BlockArray& cv) { inTester_.name_by_user(cv); }

    // Both transfers enter the bootloader again and try once more when the tester answers but the
    // bootloader does not take the block (the decoder restarted since it was identified), and a write
    // also when it fails after its erase.

    // While one lives, that re-entry is the bootloader search alone, first round in mode 1, as the rescue
    // finds the bootloader: a decoder without a valid application cannot answer the request CVs
    // (CV254..256, CV800) on the programming track, so asking for them would end the second try unrun.
    class SearchOnlyReentry {
    public:
        explicit SearchOnlyReentry(Decoder& d) : d_(d), was_(d.searchOnly_) { d_.searchOnly_ = true; }
        ~SearchOnlyReentry() { d_.searchOnly_ = was_; }
        SearchOnlyReentry(const SearchOnlyReentry&) = delete;
        SearchOnlyReentry& operator=(const SearchOnlyReentry&) = delete;

    private:
        Decoder& d_;
        bool was_;
    };

    // Bootloader search: at most 16 rounds of a sync, alternating the output mode from firstMode (1 or 2);
    // eachRound(mode, round) runs in every round after its mode switch (round counts from 0). True when
    // the bootloader answered. A tester that is gone (two rounds in a row without any answer, or a closed
    // port) ends the search early; a single lost answer is searched again.
    bool search_bootloader(int firstMode, const std::function<void(int, int)>& eachRound = {});
    // Whether the last search ended because the tester was gone, not after rounds that got answers.
    bool search_found_tester_gone() const { return searchGone_; }
    // A decoder whose application runs asked on the programming track to enter its bootloader, then the
    // search from mode 2, as the identification does, without boxes. The request sets CV254..CV256.
    bool request_and_search_bootloader();
    // The version of the bootloader just entered, stored for every block write's path (BootKom::read_boot_version:
    // without an answer an earlier version stays and picks the path). True when a version was read.
    bool take_boot_version();
    // Before a command that erases: the bootloader answers the version command, or (the decoder restarted
    // since it was read and runs its application) it is entered again as a block transfer's re-entry does;
    // and its version is known: answered now, or (the probe's answer lost) since it was entered.
    // Silent: no bootloader answers. VersionUnknown: no write path. Either way nothing may be erased.
    enum class BootReady { Ready, Silent, VersionUnknown };
    BootReady ensure_bootloader();

    // The record of the type list that CV261..CV264 of a CV block name; 0 when none does (an erased
    // block, firmware code read in place of the CV block, a type the list does not know).
    int record_of_cv_block(const BlockArray& cv);
    // The flash size in KB (32 or 64) of the type that a CV block names; 0 when it names none or its
    // record gives no valid size.
    int listed_flash_kb(const BlockArray& cv);

    // ---- type list and download ----
    // Ends the program when the list is missing or bad.
    void load_decoder_ver();
    // False when the text has a character after its 20th ";".
    static bool split_line(const QString& Text, Fields& f);
    static bool file_exists(const QString& Path);
    void update_decoder_files();
    bool http_get_file(const QString& URL, const QString& LocalFile, const QString& Marker);

    // A record's flash size (field 3) as the block layout (FlashLayout): 32 or 64 KB set DecFlag64k,
    // CVBlockNr and BlockAnzahl; any other value changes nothing and gives false.
    bool take_flash_size(const QString& field3);
    // The CV block of a decoder whose application fills `blocks` blocks (BlockAnzahl of a loaded update
    // file or of the flash size option); 0 when no flash size has that many.
    static int cv_block_for(int blocks);
    // A record's field 7: 0, 1 or 2 becomes DecFlagCV12Bit5; any other value leaves it.
    void take_variant_flag(const QString& field7);

    // A name from the list that may be used as a file in Conf and in a URL: no path, no "..", no
    // control characters.
    static bool is_plain_file_name(const QString& name);
    // An update-file name the download may write into Conf: a plain name ending in ".idu", so it can
    // never be the configuration, the update record, the list or a COM port link.
    static bool is_update_file_name(const QString& name);
    // The list's rules as the loader applies them: header, at most 20 fields a line, at most 100 records.
    static bool list_lines_ok(const QStringList& lines);
    // The largest update file the update-file reader accepts; a larger download is not saved.
    static constexpr qint64 MaxUpdateFileBytes = 1024 * 1024;
    // Server base from KORVALIN_SERVER (read on every call), without a trailing "/".
    static QString server_base();
    // Download URL of a file name (percent-encoded).
    static QString download_url(const QString& fileName);

private:
    // The neighbour this module fills: the editor's comment box.
    void showComment(const QString& text);
    // sent: whether the tester took the message (its echo came back).
    bool cv_access(bool write, int cv, int value, int mode, int& got, int& Status, bool quiet = false,
                   bool* sent = nullptr);
    // CV261..CV264 into ids (element 0 CV261), after the pointer CVs; false with Status set when one failed.
    bool read_ids(std::array<int, 4>& ids, int& Status, bool quiet);
    // reached: whether the first request value went out to the decoder's CV block.
    bool request_bootloader(int& Status, bool quiet, bool* reached = nullptr);
    // The words for CV261..CV264 that name no record: an empty CV block, or a type the list lacks.
    QString unknown_type_text() const;
    // The block transfers' way back into a bootloader the decoder has left; no boxes.
    bool reenter_bootloader();
    bool enter_bootloader_again();
    bool searchOnly_ = false;
    bool searchGone_ = false;
    bool idsErased_ = false;
    // The CV block write_cv_block tried last: the words about an emptied block tell whether its values are kept.
    std::optional<BlockArray> cvTried_;

    // How one try of a block transfer ended. Refused: the tester answered, the bootloader did not take
    // the block, or a write failed after its erase; box is the link's box that reports it when no second
    // try helps. erased: the block was erased, so the decoder holds none.
    // Another: the decoder in the tester is not the one the block is meant for.
    struct Try {
        enum How { Done, Failed, Refused, Another } how;
        std::optional<BootKom::LinkError> box = std::nullopt;
        bool erased = false;
    };
    Try block_transfer(const std::function<Try()>& once);
    Try sync();
    Try write_once(const std::array<int, 513>& buffer, int sum, int BlockNr, const BlockArray& meant);
    // After an answered sync: whether the decoder in the tester is the one meant, its CV block read first
    // when nothing is known. A refusal is not kept: the next command reads again.
    Try meant_decoder_in_tester(const BlockArray& meant);
    DecoderInTester::Link link_now();
    // Where the type that meant names keeps its CV block; else the identified decoder's.
    int cv_place(const BlockArray& meant);
    BlockState transfer_block(const BlockArray& Data, int BlockNr);
    bool first_line_fields(const QString& path, Fields& f);
    // Every write of the CV block passes here: a block it left empty is kept, one written whole is dropped.
    void mind_kept_cv_block(const BlockArray& cv, int blockNr, BlockState left);
    bool is_cv_block(int BlockNr) const { return BlockNr != 0 && BlockNr == CVBlockNr[1]; }

    Program& prg_;
    DecoderInTester inTester_;
    KeptCvStore kept_;
    int reentries_ = 0;
    std::bitset<256> emptyBlocks_;  // by block number: erased by a write, not written since
};
