// Form packages: which files are forms and which packages, opening every kind of form
// source, packages made by the zip library itself, by zip and by 7-Zip (with and
// without passwords), the unpacking folders, packing, and damaged packages, missing
// libraries and unusable folders, each ending in a clear message with nothing lost.
#include "../formpackage.h"
#include "../tempfolder.h"
#include "../uistrings.h"
#include "bycasename.h"
#include "corestore.h"
#include "packagefixtures.h"
#include "platform/testing/case_name.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// Expected messages are looked up in the string set like the program's own, so the tests hold
// whatever the wording is.
QString Text(const char* key) {
    return GetLangString(QString::fromLatin1(key));
}

// The folders and files in the program's temporary folder.
QStringList TempEntries() {
    // Hidden entries are included, so a leftover whose name starts with a dot is noticed as well.
    return QDir(TempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class FormPackages : public ::testing::Test {
protected:
    // The program state is started before the folders are filled. Each test begins with one small
    // form in src_ and an empty packages_ folder; the latter is made explicitly, because the
    // packing tools write into it and would not create it.
    void SetUp() override {
        StartProgramState();
        src_ = TestFolder() + QStringLiteral("/src");
        packages_ = TestFolder() + QStringLiteral("/packages");
        WriteBytes(src_ + QStringLiteral("/form.fo"), SmallForm());
        QDir().mkpath(packages_);
    }
    void TearDown() override {
        EndProgramState();
        // The environment belongs to the whole process, so a size limit set by one case would make
        // the packages of later tests fail.
        unsetenv(VRNZIP_ENV_MAX_ENTRY_SIZE);
    }

    // A package made in the source folder by a command; "%p" stands for its path.
    QString Made(const QString& name, std::string command) {
        // Only the first "%p" is replaced, and the command must contain one: otherwise find gives
        // npos and replace throws. The path is quoted for the shell. The command runs in src_, so
        // a plain form.fo is stored in the package without any folder before it.
        const QString package = packages_ + u'/' + name;
        command.replace(command.find("%p"), 2, Quote(package));
        std::string output;
        EXPECT_EQ(ShellIn(src_, command, &output), 0) << output;
        return package;
    }
    QString Zipped(const QString& name) { return Made(name, "zip -q %p form.fo"); }
    // A package of the zip library itself.
    QString Packed(const QString& name, const QString& password) {
        // Packs through the program's own PackZfo without asking for a password; 1 means success.
        // The packing also leaves its password remembered, which a test that opens the package
        // afterwards may have to clear.
        const QString package = packages_ + u'/' + name;
        QString message;
        EXPECT_EQ(
            PackZfo(nullptr, package, src_ + QStringLiteral("/form.fo"), password, false, message),
            1)
            << message.toStdString();
        return package;
    }

    // The folder with the form to be packed, and the working folder of the packing commands.
    QString src_;
    QString packages_;
};

// --- File kinds ------------------------------------------------------------------------

struct SniffCase {
    const char* name;
    const char* fileName;
    // The first bytes of the file; the test appends "rest" to them, so no row describes a complete
    // file.
    QByteArray head;
    int kind;
};
PRINT_CASE_BY_NAME(SniffCase)
class Sniffing : public FormPackages, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(Sniffing, TellsFormsFromPackagesByTheirFirstBytes) {
    const SniffCase& c = GetParam();
    const QString path =
        WriteBytes(TestFolder() + u'/' + QString::fromUtf8(c.fileName), c.head + "rest");
    EXPECT_EQ(SniffFormFile(path), c.kind);
}

// The content is judged first: a "<" at the very start, or right after a byte order mark, makes
// the file XML, and anything else is taken for a package, even a form with one leading blank. Only
// then does the extension choose the kind, ignoring capitals and a trailing blank. So "a.zfo"
// starting with "<fo:root" is kOtherXml. The UTF-16 rows give their length because the zero bytes
// would end a plain C string.
INSTANTIATE_TEST_SUITE_P(
    Heads, Sniffing,
    ::testing::Values(
        SniffCase{"FoForm", "a.fo", "<fo:root", kFoForm},
        SniffCase{"XmlData", "a.xml", "<data", kXmlData},
        SniffCase{"XmlDataCapitals", "A.XML", "<data", kXmlData},
        SniffCase{"OtherXml", "a.txt", "<x", kOtherXml},
        SniffCase{"NoExtension", "form", "<x", kOtherXml},
        SniffCase{"PackageNamedFileThatIsXml", "a.zfo", "<fo:root", kOtherXml},
        SniffCase{"Utf16LittleEndian", "a.fo", QByteArray("\xFF\xFE<\0f\0", 6), kFoForm},
        SniffCase{"Utf16BigEndian", "a.fo", QByteArray("\xFE\xFF\0<\0f", 6), kFoForm},
        SniffCase{"Utf8ByteOrderMark", "a.fo", "\xEF\xBB\xBF<fo", kFoForm},
        SniffCase{"ByteOrderMarkWithoutTag", "a.fo", "\xEF\xBB\xBFx", kFormPackage},
        SniffCase{"Utf16WithoutTag", "a.fo", QByteArray("\xFF\xFEx\0", 4), kFormPackage},
        SniffCase{"LeadingBlank", "a.fo", " <fo:root", kFormPackage},
        SniffCase{"ZipArchive", "a.fo", "PK\x03\x04", kFormPackage},
        SniffCase{"TrailingBlankInName", "a.fo ", "<fo:root", kFoForm}),
    ByCaseName());

// Neither file has a first character that could be "<". The open that follows tells the two apart:
// an empty file ends in the zip library's ZIP_ERR3, a missing one in sCannotOpenFile.
TEST_F(FormPackages, AnEmptyOrMissingFileIsTakenForAPackage) {
    EXPECT_EQ(SniffFormFile(WriteBytes(TestFolder() + QStringLiteral("/empty.fo"), {})),
              kFormPackage);
    EXPECT_EQ(SniffFormFile(TestFolder() + QStringLiteral("/none.fo")), kFormPackage);
}

// --- Opening sources -------------------------------------------------------------------

class Opening;
// The row's function takes the fixture, and the fixture is parameterized by the row, so Opening is
// declared ahead and defined after this struct.
struct OpenCase {
    const char* name;
    // Makes the source in the fixture; answers it.
    std::function<QString(Opening&)> make;
    int result;
    // Compared only when the open succeeds; failing rows leave it at 0.
    int kind;
    const char* messageKey; // the message's key; null: no message
};
PRINT_CASE_BY_NAME(OpenCase)

class Opening : public FormPackages, public ::testing::WithParamInterface<OpenCase> {
public:
    // The base class keeps its folders and helpers protected. These pass them on publicly, because
    // the functions in the table of cases are not members of the fixture.
    QString Src() const { return src_; }
    QString Package(const QString& name, const std::string& command) { return Made(name, command); }
    QString Zip(const QString& name) { return Zipped(name); }
};

TEST_P(Opening, GivesTheFormOrSaysWhyNot) {
    const OpenCase& c = GetParam();
    const QString source = c.make(*this);
    // No answers are prepared and none may be asked for: a package without encryption must not
    // bring up the password dialog, and neither may a damaged one.
    PasswordAnswers answers({});
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, source, opened), c.result);
    EXPECT_EQ(opened.message, c.messageKey ? Text(c.messageKey) : QString());
    EXPECT_FALSE(opened.downloaded);
    EXPECT_EQ(answers.Asked(), 0);
    if (c.result == 1) {
        EXPECT_EQ(opened.kind, c.kind);
        // A source starting with "<" is the XML text itself and has no file to compare.
        if (!source.startsWith(u'<')) {
            EXPECT_EQ(ReadBytes(opened.localPath), SmallForm());
        }
        if (c.kind == kFormPackage) {
            // A package is opened from its unpacked copy. The copy's folder carries the package's
            // name after " for ", so a.zfo ends in " for a.zfo/form.fo".
            EXPECT_TRUE(opened.localPath.startsWith(TempFolder()));
            EXPECT_TRUE(opened.localPath.endsWith(QStringLiteral(" for ") +
                                                  QFileInfo(source).fileName() +
                                                  QStringLiteral("/form.fo")));
        }
    } else {
        // Nothing of a failed open stays in the temporary folder.
        EXPECT_EQ(TempEntries(), QStringList());
    }
}

const auto kFormFile = [](Opening& t) { return t.Src() + QStringLiteral("/form.fo"); };

INSTANTIATE_TEST_SUITE_P(
    Sources, Opening,
    ::testing::Values(
        OpenCase{"XmlTextOpensWithoutTouchingTheDisk",
                 [](Opening&) { return QStringLiteral("<fo:root/>"); }, 1, kOtherXml, nullptr},
        OpenCase{"LocalForm", kFormFile, 1, kFoForm, nullptr},
        OpenCase{"LocalXmlData",
                 [](Opening& t) {
                     return WriteBytes(t.Src() + QStringLiteral("/data.xml"), SmallForm());
                 },
                 1, kXmlData, nullptr},
        OpenCase{"FileAddress",
                 [](Opening& t) {
                     return QStringLiteral("file://") + t.Src() + QStringLiteral("/form.fo");
                 },
                 1, kFoForm, nullptr},
        OpenCase{
            "PackageNamedXmlFile",
            [](Opening& t) { return WriteBytes(t.Src() + QStringLiteral("/x.zfo"), SmallForm()); },
            1, kOtherXml, nullptr},
        OpenCase{"MissingFile", [](Opening& t) { return t.Src() + QStringLiteral("/none.fo"); }, 0,
                 0, "sCannotOpenFile"},
        OpenCase{"Folder", [](Opening& t) { return t.Src(); }, 0, 0, "sCannotOpenFile"},
        OpenCase{"PackageOfZip", [](Opening& t) { return t.Zip(QStringLiteral("a.zfo")); }, 1,
                 kFormPackage, nullptr},
        OpenCase{"StoredPackage",
                 [](Opening& t) {
                     return t.Package(QStringLiteral("stored.zfo"), "zip -q -0 %p form.fo");
                 },
                 1, kFormPackage, nullptr},
        OpenCase{"FormAfterOtherEntries",
                 [](Opening& t) {
                     WriteBytes(t.Src() + QStringLiteral("/readme.txt"), "read me");
                     // The form is the second entry here, so it has to be found by its name and
                     // not taken as the first one.
                     return t.Package(QStringLiteral("more.zfo"), "zip -q %p readme.txt form.fo");
                 },
                 1, kFormPackage, nullptr},
        OpenCase{"EntryNamedFormInCapitals",
                 [](Opening& t) {
                     // The name inside the package is compared with its case: "Form.fo" does not
                     // count as form.fo. As the archive itself is in order, the message is the
                     // general one and not a zip error.
                     QFile::rename(t.Src() + QStringLiteral("/form.fo"),
                                   t.Src() + QStringLiteral("/Form.fo"));
                     return t.Package(QStringLiteral("capital.zfo"), "zip -q %p Form.fo");
                 },
                 0, 0, "sCannotOpenFile"},
        OpenCase{"FormInASubfolder",
                 [](Opening& t) {
                     QDir().mkpath(t.Src() + QStringLiteral("/sub"));
                     QFile::copy(t.Src() + QStringLiteral("/form.fo"),
                                 t.Src() + QStringLiteral("/sub/form.fo"));
                     // The entry is called "sub/form.fo"; only a form at the top of the package is
                     // accepted.
                     return t.Package(QStringLiteral("sub.zfo"), "zip -q %p sub/form.fo");
                 },
                 0, 0, "sCannotOpenFile"},
        OpenCase{"ArchiveWithoutEntries",
                 [](Opening& t) {
                     // A 4-byte signature and 18 zero bytes make the 22-byte end record, which
                     // alone is a valid archive without entries. The package is therefore readable
                     // and merely lacks a form.
                     return WriteBytes(t.Src() + QStringLiteral("/empty.zfo"),
                                       QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
                 },
                 0, 0, "sCannotOpenFile"},
        OpenCase{"EmptyFile",
                 [](Opening& t) { return WriteBytes(t.Src() + QStringLiteral("/empty.fo"), {}); },
                 0, 0, "ZIP_ERR3"},
        OpenCase{"BinaryFile",
                 [](Opening& t) {
                     return WriteBytes(t.Src() + QStringLiteral("/binary.zfo"),
                                       QByteArray(3000, '\xA5'));
                 },
                 0, 0, "ZIP_ERR3"},
        OpenCase{"TruncatedPackage",
                 [](Opening& t) {
                     const QString package = t.Zip(QStringLiteral("cut.zfo"));
                     // The end record of an archive without a comment is 22 bytes long, so cutting
                     // 30 removes it together with the tail of the directory. Without them the
                     // file is no longer recognised as an archive.
                     QFile(package).resize(QFileInfo(package).size() - 30);
                     return package;
                 },
                 0, 0, "ZIP_ERR3"},
        OpenCase{"DamagedEntry",
                 [](Opening& t) {
                     const QString package = t.Zip(QStringLiteral("damaged.zfo"));
                     QByteArray bytes = ReadBytes(package);
                     // The damage starts behind the entry's 30 fixed header bytes and its 7-byte
                     // name, so the archive is still recognised and the failure comes from the
                     // entry: ZIP_ERR4 and not ZIP_ERR3.
                     for (int i = 60; i < 90; ++i)
                         bytes[i] = char(~bytes[i]);
                     return WriteBytes(package, bytes);
                 },
                 0, 0, "ZIP_ERR4"},
        OpenCase{"ZipBomb",
                 [](Opening& t) {
                     // 4 << 20 is 4,194,304 blanks, which shrink to a tiny fraction of that in the
                     // package. It is this ratio that is refused, with a number of its own, apart
                     // from the plain size limit of the next case.
                     WriteBytes(t.Src() + QStringLiteral("/form.fo"),
                                "<fo:root>" + QByteArray(4 << 20, ' ') + "</fo:root>");
                     return t.Zip(QStringLiteral("bomb.zfo"));
                 },
                 0, 0, "ZIP_ERR12"},
        OpenCase{"OversizedForm",
                 [](Opening& t) {
                     // Lowers the largest accepted entry to 100 bytes, which the small form
                     // exceeds, so no large file is needed. The fixture's TearDown removes the
                     // setting.
                     setenv(VRNZIP_ENV_MAX_ENTRY_SIZE, "100", 1);
                     return t.Zip(QStringLiteral("large.zfo"));
                 },
                 0, 0, "ZIP_ERR11"}),
    ByCaseName());

TEST_F(FormPackages, AFormInAFolderNoOneMayReadIsNotOpened) {
    // The superuser reads the folder whatever its permissions are, so the open would succeed and
    // the test would fail for no reason.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const QString folder = TestFolder() + QStringLiteral("/closed");
    const QString form = WriteBytes(folder + QStringLiteral("/form.fo"), SmallForm());
    const QString package = Zipped(QStringLiteral("p.zfo"));
    QFile::copy(package, folder + QStringLiteral("/p.zfo"));
    // Taken away only after both files are in place, since nothing can be written into the folder
    // from here on.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions()));
    for (const QString& path : {form, folder + QStringLiteral("/p.zfo")}) {
        FormSource opened;
        EXPECT_EQ(OpenFormFile(nullptr, path, opened), 0);
        EXPECT_EQ(opened.message, Text("sCannotOpenFile"));
    }
    // Given back so that the folder's content can be deleted when the test folder is cleared.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// --- Passwords -------------------------------------------------------------------------

struct PasswordCase {
    const char* name;
    // "%p" stands for the package; empty: packed by the zip library with `password`.
    std::string command;
    // Must match the password inside the command, since after a successful open it is compared
    // with the remembered one.
    const char* password;
    std::optional<const char*> answer; // none: the dialog is cancelled
    const char* messageKey;            // null: opened
};
PRINT_CASE_BY_NAME(PasswordCase)
class Passwords : public FormPackages, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Passwords, AreAskedForOnceAndAWrongOneIsToldAsSuch) {
    const PasswordCase& c = GetParam();
    const QString password = QString::fromUtf8(c.password);
    const QString package = c.command.empty() ? Packed(QStringLiteral("p.zfo"), password)
                                              : Made(QStringLiteral("p.zfo"), c.command);
    ReleaseZipUnzip(); // the packing's password is not the one remembered for opening
    // One answer is prepared and exactly one question expected: a wrong password ends the open and
    // does not bring the dialog back.
    PasswordAnswers answers(
        {c.answer ? std::optional<QString>(QString::fromUtf8(*c.answer)) : std::nullopt});
    FormSource opened;
    const int result = OpenFormFile(nullptr, package, opened);
    EXPECT_EQ(answers.Asked(), 1);
    if (!c.messageKey) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(opened.message, QString());
        EXPECT_EQ(ReadBytes(opened.localPath), SmallForm());
        // A password that opened the package is remembered; after a wrong or cancelled one nothing
        // is remembered and nothing unpacked is left behind.
        EXPECT_EQ(GetZfoPassword(), password);
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(opened.message, Text(c.messageKey));
        EXPECT_EQ(GetZfoPassword(), QString());
        EXPECT_EQ(TempEntries(), QStringList());
    }
    // The package is never harmed by opening it.
    EXPECT_TRUE(QFileInfo::exists(package));
}

// Cancelling (ZIP_ERR8) and a wrong password (ZIP_ERR9) are told apart. "Secret" for "secret" and
// the same words without their accents must both fail, so the password is neither case-folded nor
// simplified. The AES row gets the right password and still fails with ZIP_ERR10, which concerns
// the kind of encryption.
INSTANTIATE_TEST_SUITE_P(
    Packages, Passwords,
    ::testing::Values(
        PasswordCase{"ZipRightPassword", "zip -q -P secret %p form.fo", "secret", "secret",
                     nullptr},
        PasswordCase{"ZipWrongPassword", "zip -q -P secret %p form.fo", "secret", "Secret",
                     "ZIP_ERR9"},
        PasswordCase{"ZipCancelled", "zip -q -P secret %p form.fo", "secret", std::nullopt,
                     "ZIP_ERR8"},
        PasswordCase{"SevenZipTraditional", "7z a -tzip -psecret %p form.fo", "secret", "secret",
                     nullptr},
        PasswordCase{"OwnPackageRightPassword", "", "Žluťoučký kůň", "Žluťoučký kůň", nullptr},
        PasswordCase{"OwnPackageWrongPassword", "", "Žluťoučký kůň", "Zlutoucky kun", "ZIP_ERR9"},
        PasswordCase{"SevenZipAesIsNotSupported", "7z a -tzip -mem=AES256 -psecret %p form.fo",
                     "secret", "secret", "ZIP_ERR10"}),
    ByCaseName());

// --- Unpacking folders -----------------------------------------------------------------

TEST_F(FormPackages, TwoPackagesOfOneNameUnpackIntoFoldersOneAndTwo) {
    const QString first = Zipped(QStringLiteral("same.zfo"));
    QDir().mkpath(packages_ + QStringLiteral("/other"));
    // The same file name in another folder: only the name goes into the unpacking folder's name,
    // so the number alone keeps the two apart.
    const QString second = Made(QStringLiteral("other/same.zfo"), "zip -q %p form.fo");
    FormSource a, b;
    ASSERT_EQ(OpenFormFile(nullptr, first, a), 1);
    ASSERT_EQ(OpenFormFile(nullptr, second, b), 1);
    EXPECT_EQ(a.localPath, TempFolder() + QStringLiteral("TempVrnXML1 for same.zfo/form.fo"));
    EXPECT_EQ(b.localPath, TempFolder() + QStringLiteral("TempVrnXML2 for same.zfo/form.fo"));
    // Once the first folder is gone its number is free again.
    QDir(TempFolder() + QStringLiteral("TempVrnXML1 for same.zfo")).removeRecursively();
    EXPECT_EQ(TempFolderFor(first), TempFolder() + QStringLiteral("TempVrnXML1 for same.zfo/"));
}

TEST_F(FormPackages, TheNumberingStopsAfterAThousandTakenFolders) {
    // Takes all the numbers from 1 to 1000. An empty answer then means that no folder is to be
    // had, and number 1001 must not be created.
    for (int n = 1; n <= 1000; ++n)
        ASSERT_TRUE(QDir().mkpath(TempFolder() + QStringLiteral("TempVrnXML%1 for p.zfo").arg(n)));
    // The path does not exist, and need not: only its last part is used to form the folder's name.
    EXPECT_EQ(TempFolderFor(QStringLiteral("/anywhere/p.zfo")), QString());
    EXPECT_FALSE(QFileInfo::exists(TempFolder() + QStringLiteral("TempVrnXML1001 for p.zfo")));

    // It must be called p.zfo as well, or its folder names would still be free and the open would
    // succeed.
    const QString package = Zipped(QStringLiteral("p.zfo"));
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 0);
    EXPECT_EQ(opened.message, Text("sCannotOpenFile"));
}

TEST_F(FormPackages, AnUnusableTemporaryFolderFailsTheOpenAtOnce) {
    // A file stands where the temporary folder was.
    const QString folder = TempFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // TempFolder ends with a slash; without it the path names the file that now blocks the folder.
    // No numbered folder can be made below a file, so the search for a number has to give up.
    WriteBytes(folder.chopped(1), "not a folder");
    const QString package = Zipped(QStringLiteral("p.zfo"));
    EXPECT_EQ(TempFolderFor(package), QString());
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 0);
    EXPECT_EQ(opened.message, Text("sCannotOpenFile"));
}

TEST_F(FormPackages, APackageWithAHugeNameUnpacksIntoAShortenedFolderName) {
    // Each "ž" takes two bytes in UTF-8, so 120 of them and ".zfo" make 244 bytes. With the 16
    // bytes of "TempVrnXML1 for " in front the folder would need 260, above the 255 bytes that
    // common file systems allow.
    const QString name = QString(120, QChar(u'ž')) + QStringLiteral(".zfo"); // 244 bytes
    const QString package = Made(name, "zip -q %p form.fo");
    FormSource opened;
    ASSERT_EQ(OpenFormFile(nullptr, package, opened), 1) << opened.message.toStdString();
    const QString folder = QFileInfo(opened.localPath).dir().dirName();
    EXPECT_TRUE(folder.startsWith(QStringLiteral("TempVrnXML1 for žžž")));
    // Counted in UTF-8 bytes, because the limit is one of bytes; the number of characters would be
    // about half and prove nothing.
    EXPECT_LE(folder.toUtf8().size(), 255);
    EXPECT_EQ(ReadBytes(opened.localPath), SmallForm());
}

// --- Packing ---------------------------------------------------------------------------

TEST_F(FormPackages, APackageHoldsTheFormAloneEncryptedWithItsPassword) {
    const QString package = Packed(QStringLiteral("out.zfo"), QStringLiteral("pass word"));
    EXPECT_EQ(GetZfoPassword(), QStringLiteral("pass word"));
    std::string output;
    // Lists the bare entry names, so the exact comparison shows both that the form is the only
    // entry and that no folder is stored with it.
    ASSERT_EQ(ShellIn(packages_, "zipinfo -1 out.zfo", &output), 0) << output;
    EXPECT_EQ(output, "form.fo\n");
    // The option is quoted because the password contains a blank. The test with a wrong password
    // below must fail, or the package would not be encrypted at all.
    EXPECT_EQ(ShellIn(packages_, "7z t '-ppass word' out.zfo", &output), 0) << output;
    EXPECT_NE(ShellIn(packages_, "7z t -pwrong out.zfo", &output), 0);
    // No partly written file stays beside it.
    EXPECT_EQ(QDir(packages_).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("out.zfo")});
}

TEST_F(FormPackages, APackageWithAHugeNameIsPackedAndOpens) {
    // The name leaves only 11 bytes below the usual limit of 255, so a temporary name formed by
    // adding to it could easily become too long.
    const QString name = QString(120, QChar(u'ž')) + QStringLiteral(".zfo"); // 244 bytes
    const QString package = Packed(name, QStringLiteral("pw"));
    EXPECT_EQ(QDir(packages_).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    PasswordAnswers answers({QStringLiteral("pw")});
    FormSource opened;
    ASSERT_EQ(OpenFormFile(nullptr, package, opened), 1) << opened.message.toStdString();
    EXPECT_EQ(ReadBytes(opened.localPath), SmallForm());
}

TEST_F(FormPackages, APackageWithoutPasswordOpensWithoutOne) {
    const QString package = Packed(QStringLiteral("open.zfo"), QString());
    std::string output;
    // Writes the entry to standard output without any password, so a tool other than the program
    // confirms that the package is not encrypted.
    EXPECT_EQ(ShellIn(packages_, "unzip -p open.zfo form.fo", &output), 0);
    EXPECT_EQ(QByteArray::fromStdString(output), SmallForm());
}

TEST_F(FormPackages, AskingForThePasswordPacksWithTheAnswerOrNothingWhenCancelled) {
    const QString form = src_ + QStringLiteral("/form.fo");
    const QString package = packages_ + QStringLiteral("/asked.zfo");
    QString message;
    {
        // Each set of answers lives in its own block, so the cancelling one is gone before the
        // next takes its place.
        PasswordAnswers cancel({std::nullopt});
        // With true the dialog is shown although a password is given. Cancelling answers 2, apart
        // from success (1) and failure (0), and leaves neither a message nor a file.
        EXPECT_EQ(PackZfo(nullptr, package, form, QStringLiteral("given"), true, message), 2);
        EXPECT_EQ(cancel.Asked(), 1);
    }
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(QFileInfo::exists(package));
    {
        PasswordAnswers answer({QStringLiteral("typed")});
        EXPECT_EQ(PackZfo(nullptr, package, form, QStringLiteral("given"), true, message), 1);
    }
    // The typed password replaces the given one, both in the package and in what is remembered.
    EXPECT_EQ(GetZfoPassword(), QStringLiteral("typed"));
    std::string output;
    EXPECT_EQ(ShellIn(packages_, "7z t -ptyped asked.zfo", &output), 0) << output;
}

TEST_F(FormPackages, AFailedPackingKeepsThePackageSavedBefore) {
    const QString package = packages_ + QStringLiteral("/kept.zfo");
    WriteBytes(package, "the package saved before");
    QString message;
    // The form to pack does not exist, so packing fails with the old package already in place. The
    // old bytes must survive, which rules out emptying or overwriting the target before the new
    // package is complete.
    EXPECT_EQ(PackZfo(nullptr, package, src_ + QStringLiteral("/gone.fo"), QStringLiteral("pw"),
                      false, message),
              0);
    EXPECT_EQ(message, Text("ZIP_ERR6"));
    EXPECT_EQ(ReadBytes(package), QByteArray("the package saved before"));
    EXPECT_EQ(QDir(packages_).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.zfo")});
}

TEST_F(FormPackages, APackageInAFolderThatCannotBeWrittenFailsWithItsText) {
    // A file in the place of a folder stops the superuser too, unlike taken permissions, so this
    // test needs no skipping.
    WriteBytes(TestFolder() + QStringLiteral("/blocker"), "a file, not a folder");
    const QString package = TestFolder() + QStringLiteral("/blocker/p.zfo");
    QString message;
    EXPECT_EQ(
        PackZfo(nullptr, package, src_ + QStringLiteral("/form.fo"), QString(), false, message), 0);
    // Either text is accepted, as the test does not fix at which step the impossible path is
    // noticed.
    EXPECT_TRUE(message == Text("ZIP_ERR5") || message == Text("ZIP_ERR16"))
        << message.toStdString();
}

// --- Libraries and texts ---------------------------------------------------------------

TEST_F(FormPackages, WithoutTheZipLibraryOpenAndPackFailQuietlyUntilItIsThere) {
    // Made by the zip command, so the package exists without any help from the library that is
    // about to be missing.
    const QString package = Zipped(QStringLiteral("p.zfo"));
    // The zip library is looked for in the folder of the registered core, so a core path that
    // leads nowhere makes it unavailable too.
    RegisterCore(TestFolder() + QStringLiteral("/nowhere/libtarvex.so"));
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 0);
    EXPECT_EQ(opened.message, Text("sCannotOpenFile"));
    QString message;
    EXPECT_EQ(PackZfo(nullptr, packages_ + QStringLiteral("/new.zfo"),
                      src_ + QStringLiteral("/form.fo"), QString(), false, message),
              0);
    EXPECT_EQ(message, QString()); // the caller tells its own text
    EXPECT_FALSE(ZipUnzip().Loaded());

    // A failed load is tried again at the next use.
    RegisterCore(BuiltCore());
    // Registering the right core is enough: the earlier failure must not be remembered, and the
    // same FormSource can be used again.
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 1);
}

TEST_F(FormPackages, ALibraryWithoutTheEntriesFailsEveryOperation) {
    const QString folder = TestFolder() + QStringLiteral("/core");
    QDir().mkpath(folder);
    const QString builtFolder = QFileInfo(BuiltCore()).absolutePath();
    // Another library is copied under the zip library's name. It loads, but the functions looked
    // up in it are not there, which is a different failure from a missing file.
    ASSERT_TRUE(QFile::copy(builtFolder + QStringLiteral("/libhopwire.so"),
                            folder + QStringLiteral("/libvrnzip.so")));
    const QString package = Zipped(QStringLiteral("p.zfo"));
    RegisterCore(folder + QStringLiteral("/libtarvex.so"));
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 0);
    EXPECT_EQ(opened.message, Text("sCannotOpenFile"));
    QString message;
    EXPECT_EQ(PackZfo(nullptr, packages_ + QStringLiteral("/new.zfo"),
                      src_ + QStringLiteral("/form.fo"), QStringLiteral("pw"), false, message),
              0);
    EXPECT_EQ(message, QString());
    // Being loaded does not mean being usable: each operation has to check its own function and
    // answer false where it is absent.
    EXPECT_TRUE(ZipUnzip().Loaded());
    EXPECT_FALSE(ZipUnzip().IsEntryEncrypted());
    EXPECT_FALSE(ZipUnzip().SetUnpackPassword(QStringLiteral("pw")));
}

TEST_F(FormPackages, EveryErrorNumberOfTheZipLibraryHasItsOwnText) {
    QStringList texts;
    for (int n = 1; n <= VRNZIP_ERR_UNSAFE_NAME; ++n) {
        const QString key = QStringLiteral("ZIP_ERR%1").arg(n);
        const QString text = GetLangString(key);
        // GetLangString answers an unknown key with the key itself, so a text equal to its key
        // counts as missing.
        EXPECT_FALSE(text.isEmpty() || text == key) << key.toStdString();
        // Two numbers sharing a text would leave the person unable to tell the failures apart.
        EXPECT_FALSE(texts.contains(text)) << key.toStdString();
        texts << text;
    }
}

TEST_F(FormPackages, WithoutAStringSetAZipErrorHasNoTextAndTheOpenFallsBack) {
    const QString nowhere = TestFolder() + QStringLiteral("/nowhere/");
    // Both folders do not exist, so no text can be found for any key used below.
    SetStringSetFolders(nowhere, nowhere);
    const QString package =
        WriteBytes(TestFolder() + QStringLiteral("/binary.zfo"), QByteArray(100, '\x01'));
    FormSource opened;
    EXPECT_EQ(OpenFormFile(nullptr, package, opened), 0);
    EXPECT_EQ(GetZipErrorText(), QString());
    // The zip error has no text, so the open falls back to its general message; that has no text
    // either, and the bare key is what remains. It is therefore compared literally and not through
    // Text.
    EXPECT_EQ(opened.message, QStringLiteral("sCannotOpenFile"));
}

} // namespace
