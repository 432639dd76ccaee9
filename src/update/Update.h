#pragma once
// Module Update owns: the update files (*.idu) and their check against the decoder; the transfer of a
// loaded image into the decoder with its check sum exchange; the update record Conf/lastupdate.inf that
// survives an interrupted transfer; the rescue that finishes such a transfer (its editor values are
// RescueEditorChanges'); the offer of a kept CV block back to its emptied decoder (the blocks themselves
// are KeptCvStore's); and the wait window switch shared by the whole program.
#include "link/BlockArray.h"
#include "update/Decoder.h"
#include "update/RescueEditorChanges.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

class Program;

// Header of an update file as loaded: elements 1 to 5 hold the five field texts (element 0 unused).
using IduFields = std::array<QString, 6>;

class Update {
public:
    explicit Update(Program& prg);

    // The decoder's 64 KB flash image, element a = flash address a, one byte value 0..255 each; 255 is
    // erased. Element 65536 is never used.
    std::array<int, 65537> FlashImage{};

    static const QString AppKey;   // "Morventa2UpdateFile"
    static const QString BootKey;  // "Morventa2UpdateBootFile"

    // How load_idu_file ended. Every outcome other than Loaded leaves Fields[1] empty.
    enum class IduLoad {
        Loaded,     // FlashImage, BlockAnzahl and Fields hold the file
        Cancelled,  // the file dialog (after "Update File existiert nicht!") or the mfx/DCC question was cancelled
        Failed,     // the reason has been shown in a box
    };
    // Loads an update file into FlashImage and BlockAnzahl and its header into Fields[1..5]. An empty
    // FileName asks the user (the chosen name comes back in FileName); for an article number shared by an
    // mfx and a DCC variant the variant's suffix is appended to FileName.
    IduLoad load_idu_file(IduFields& Fields, QString& FileName);

    // The loaded file's header against the identified decoder, before anything is sent: an empty Fields[1]
    // stops silently (the loader has reported why); a key other than AppKey gives "Falsches Fileformat!";
    // an article number other than ArtNr gives "Diese Update ist nicht für den Decoder geeignet!" (skipped
    // while checkArtNr is false). True: go on.
    bool check_idu_fields(const IduFields& Fields, bool checkArtNr);

    // Transfers the loaded image into the decoder whose bootloader is active. True only when every step
    // including the check sum test succeeded. Nothing is erased unless the bootloader answers and its version
    // is known (it is entered again when the decoder left it). A transfer that ends before any erase, or whose
    // first erase is refused, says the decoder was not changed, and clears the record when ownRecord (it was
    // written for this transfer); a first erase without an answer keeps the record and says the firmware may
    // be gone.
    bool send_update_data(const QString& Caption, bool ownRecord = false);
    // The same for a window that has not read the decoder: the transfer keeps CV261..CV272 from the CV
    // image, so the decoder's own CV block is read into it first. When it cannot be read, names no type of
    // the list, or names one whose flash size does not fit the loaded image, nothing is erased: false
    // after the box that says so.
    bool send_update_keeping_ids(const QString& Caption);

    // The update record Conf/lastupdate.inf.
    // save and clear give false when the record could not be written.
    bool save_lastupdate();
    bool clear_lastupdate();
    // The record written before an update starts. When it cannot be written the update must not start
    // (a transfer that broke off would leave a decoder that nothing could rescue): false after the file-error
    // box that names the file.
    bool record_update_start();
    // A missing record, or one that cannot be read whole, loads as the cleared record.
    void load_lastupdate();

    // Offers to finish an interrupted update when the record holds one; false when none is pending. Its
    // last step writes the CV block back (the write is offered again while it fails); the record stays
    // pending while the decoder's CV block is not whole, so the next failed read offers the rescue again.
    // The CV block it writes is the decoder's own when it names the recorded type; when it is emptied, a
    // block a failed write kept of that type that the user names (KeptCvStore::blocks), else the update
    // file's own CV table with the recorded type. A decoder whose application or CV block names another
    // type is not the recorded one: nothing is written, the record stays. Started from the open CV editor,
    // it writes the values changed there when the block is of the decoder the editor read, and otherwise its
    // ending says they were not written.
    bool rescue_update();
    // With no update pending, after an identification that found the decoder's CV block emptied: each kept
    // CV block offered by its article and serial number until a yes, then written back, but only into an
    // emptied CV block of the decoder in the tester; when the decoder there is not the one named, the next
    // kept block is offered.
    void offer_kept_cv_block();

    // Mode 1 shows the wait window with Caption and Text and starts its animation; any other Mode stops
    // the animation and hides it.
    void show_wait(int Mode, const QString& Caption, const QString& Text);

private:
    // The neighbours this module drives; kept in one place.
    void waitLabel(const QString& text);
    QString waitLabelText() const;
    void rescueEnding(bool clearRecord);
    void animation(bool on);
    void showCV7(int version);

    bool parseIdu(const QByteArray& bytes, IduFields& Fields);
    // The decoder's own CV block into the CV image; when it cannot be read, the wait window goes and a
    // box says that the decoder was not changed, followed by note, and the image stays.
    bool take_own_cv_block(int blockNr, const QString& note);
    // The same read into own, without touching the CV image.
    bool read_own_block(BlockArray& own, int blockNr, const QString& note);
    // The decoder's own CV block into the CV image when the decoder's flash size (known from the type its
    // CV block names) fits an image of `blocks` blocks; else the wait window goes and a box says why
    // (unreadable, unknown type, other flash size), nothing is erased, and the image stays.
    bool take_fitting_cv_block(int blocks);
    void badBlockCount();
    bool writeRecord(const QStringList& lines);
    // The record's six values; none when it is missing or cannot be read whole.
    std::optional<std::array<double, 6>> readRecord() const;
    // The rescue's check of the decoder's own CV block: when its CV261..CV264 do not name the recorded
    // type, they are set from the record. True when they were (the block is no identification).
    bool restore_recorded_type(BlockArray& cv);
    // The rescue's three steps; each false after its own ending. Search and lookup: the bootloader found,
    // the recorded type's layout and update file taken, the version agreed.
    bool rescue_find_decoder(double& version);
    // The update file loaded and transferred with the CV block chosen before anything is erased; whole:
    // the decoder's own block names the recorded type.
    bool rescue_transfer(bool& whole);
    // The decoder's own CV block, or what stands in for it, into the CV image; false (nothing erased) when
    // it cannot be read.
    bool rescue_own_block(bool& whole);
    // The CV block written last, with the new version, offered again while the write fails.
    void rescue_write_cv_block(bool whole, double version);
    void sayFirmwareValues();
    // The kept block written back into a decoder whose firmware is whole, after reading that the block there
    // is emptied. False when the block there is not emptied: the decoder is not the one named.
    bool write_kept_cv_block(const KeptCvStore::Block& kept);
    // The question whether a kept block is the decoder's in the tester, named by its article and serial
    // number. Its "Ja" writes the kept values: the default is "Nein".
    bool ask_kept_block(const KeptCvStore::Block& kept, const QString& question);
    // What the application running in the decoder answers for CV261..CV264 against the record. Recorded:
    // the recorded type, none (all 255), or no answer at all (no application runs). Unnamed: it answers
    // with an error status, so a decoder is there that does not name its type.
    enum class RunningType { Recorded, Other, Unnamed };
    RunningType running_type();
    // The rescue stops and the decoder was not changed (why first); the record stays.
    void rescueRefused(const QString& why);
    // The rescue stops: the decoder in the tester is another one than the record's, and was not changed.
    void notTheRecordedDecoder();
    // "Kenndaten ... konnten nicht gelesen werden", then note: nothing was changed.
    void ownBlockUnread(const QString& note);
    // Block 117, the 64 KB decoders' CV block place. missing: the flash has no such block (a 32 KB one): the
    // read got no answer while the bootloader still answers. False after ownBlockUnread when the read got no
    // answer and neither did the bootloader.
    bool read_64k_cv_place(BlockArray& block, bool& missing, const QString& note);
    // An emptied own block does not tell the flash size: the other size's CV block place must not hold a
    // block of that size. False after the ending's box.
    bool rescue_flash_fits();
    // The rescue's question after its CV block write failed; empty: the decoder holds no CV block.
    QString cvBlockNotWritten(bool empty);
    // The values the user changed in the CV editor before a rescue started from it.
    RescueEditorChanges editorChanges_;
    // Whether the pending record names the type of the decoder being updated (the CV image's CV261..CV264):
    // only then does its next failed read offer the rescue. Another decoder's record stays as it is.
    bool rescue_follows() const;
    // A transfer that broke off after its first erase, in words: the decoder has no firmware now; perhaps:
    // the first erase got no answer, so it may have none. The rescue is named where it follows, else a new
    // transfer.
    bool transferBroken(bool perhaps = false);
    // A transfer that ended before an erase (or with the first erase refused), in words (why first): nothing
    // changed; ownRecord: the record written for this transfer is cleared.
    bool nothingErased(const QString& why, bool ownRecord);

    Program& prg_;
};
