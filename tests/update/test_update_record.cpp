// The update record Conf/lastupdate.inf: its exact bytes, the round trip, and records that cannot be
// read whole.
#include "test_update_support.h"

using namespace updtest;

namespace {

// Fixture for the update record. setHeld sets all four identification CVs to one value along with
// ArtNr and CV7. held returns those six values in the record's line order.
class UpdateRecord : public UpdateTest {
protected:
    void setHeld(int id, double art, int cv7) {
        dec().CV261Wert = dec().CV262Wert = dec().CV263Wert = dec().CV264Wert = id;
        dec().ArtNr = art;
        cvImage()[7] = cv7;
    }
    std::vector<double> held() {
        return {double(dec().CV261Wert), double(dec().CV262Wert), double(dec().CV263Wert), double(dec().CV264Wert),
                dec().ArtNr, double(cvImage()[7])};
    }
};

TEST_F(UpdateRecord, SavedClearedAndReadBack) {
    dec().CV261Wert = 11;
    dec().CV262Wert = 22;
    dec().CV263Wert = 33;
    dec().CV264Wert = 44;
    dec().ArtNr = 64101;
    cvImage()[7] = 12;
    ASSERT_TRUE(upd().save_lastupdate());
    // Each value is written with a space before and after, followed by CRLF, in this order:
    // CV261..CV264, ArtNr, CV7.
    EXPECT_EQ(record(), " 11 \r\n 22 \r\n 33 \r\n 44 \r\n 64101 \r\n 12 \r\n");

    // The held values are overwritten first, so the load must restore them from the file.
    setHeld(1, 2, 3);
    upd().load_lastupdate();
    EXPECT_EQ(held(), (std::vector<double>{11, 22, 33, 44, 64101, 12}));

    ASSERT_TRUE(upd().clear_lastupdate());
    EXPECT_EQ(record(), clearedRecord());
    upd().load_lastupdate();
    // A cleared record loads as -1 in CV261 followed by zeros.
    EXPECT_EQ(held(), (std::vector<double>{-1, 0, 0, 0, 0, 0}));
}

// A record that is missing or cannot be read whole is a cleared one: it names no update.
TEST_F(UpdateRecord, MissingOrUnreadableRecordsAreCleared) {
    struct Case {
        const char* what;
        const char* bytes;  // nullptr: no file
        std::vector<double> want;
    };
    const std::vector<double> cleared = {-1, 0, 0, 0, 0, 0};
    // Any line that is text, a fraction, out of byte range or a huge number, and any record that
    // ends early or uses LF-only endings, loads as cleared. Empty CRLF lines each read as 0, and a
    // well-formed record loads unchanged.
    const std::vector<Case> cases = {
        {"no file", nullptr, cleared},
        {"ends early", " 5 \r\n 6 \r\n", cleared},
        {"text", " 5 \r\nabc\r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n", cleared},
        {"not a byte", " 300 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n", cleared},
        {"fraction", " 5.5 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n", cleared},
        {"huge article", " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 1E+300 \r\n 5 \r\n", cleared},
        {"version beyond a byte", " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 9 \r\n 4096 \r\n", cleared},
        {"empty lines are values never set", "\r\n\r\n\r\n\r\n\r\n\r\n", {0, 0, 0, 0, 0, 0}},
        {"LF only", "-1\n0\n0\n0\n0\n0\n", cleared},
        {"pending", " 1 \r\n 2 \r\n 3 \r\n 4 \r\n 9 \r\n 12 \r\n", {1, 2, 3, 4, 9, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(env.file("Conf/lastupdate.inf"));
        if (c.bytes) env.writeFile("Conf/lastupdate.inf", c.bytes);
        // Set before each load, so every expected value, cleared ones included, must come from the
        // load itself.
        setHeld(7, 777, 77);
        upd().load_lastupdate();
        EXPECT_EQ(held(), c.want);
    }
}

}  // namespace
