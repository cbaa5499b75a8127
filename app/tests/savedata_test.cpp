// The disk channel: the proposed file, the core writing the data where the person chose,
// and the submission's options in force only while it does.
#include "corecall.h"
#include "corestore.h"
#include "sendoptions.h"
#include "formsubmit.h"
#include "savedata.h"
#include "savedialog.h"
#include "uistrings.h"
#include "xmlpanel.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs SaveFormData over a fake core with the save dialog operated by keys from its onShow
// callback. SetUp opens a document and hooks the core's send call, so that during_ holds the
// options as they stood at that moment; Options() read after the save shows what remains of them.
// Each test goes through Save(), then compares the recorded sends, the two option texts and the
// result. TearDown releases the panel before it resets the core beneath it.
class SaveData : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        ASSERT_TRUE(folder_.isValid());
        panel_ = std::make_unique<TXMLPanel>();
        ASSERT_TRUE(panel_->Client().OpenDocument(_variant_t(u"/forms/stall.v2.fo")));
        core_->SetValue("Document.FormParameter(pdiskformdatasigned)", _variant_t(u"signalways"));
        // What the options are while the core writes the data.
        core_->During("Document.SendToUrl", [this] { during_ = Options(); });
    }
    void TearDown() override {
        panel_.reset();
        if (core_) core_->Reset();
    }
    std::string Options() { return SendOptionsText(panel_->GetDocument()); }

    std::vector<std::string> Sends() const {
        std::vector<std::string> sends;
        // A match at position 0 is a prefix test, so the calls are kept with their arguments.
        for (const std::string& call : core_->Calls())
            if (call.rfind("Document.SendToUrl", 0) == 0) sends.push_back(call);
        return sends;
    }
    static QLineEdit* NameEdit(TXMLSaveDialog& d) {
        return d.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }
    bool Save(const std::function<void(TXMLSaveDialog&)>& act) {
        // The submission is created here and not in SetUp, so that values a test has set on the
        // core, such as the save target, are there before it exists.
        auto submit = TFormSubmit::Create(panel_.get(), false, SubmitChannel::Disk);
        dialog_.onShow = act;
        return SaveFormData(panel_.get(), nullptr, dialog_, *submit, false);
    }

    FakeCore* core_ = nullptr;
    QTemporaryDir folder_;
    std::unique_ptr<TXMLPanel> panel_;
    TXMLSaveDialog dialog_;
    std::string during_ = "not sent";
};

TEST_F(SaveData, ProposesTheDocumentsNameAndWritesWhereThePersonChose) {
    // The name has no extension, and the send must show ".xml" added to it. The proposal goes the
    // other way: stall.v2.fo loses just its last extension and becomes stall.v2.
    const QString chosen = folder_.filePath(QStringLiteral("stall data"));
    QString title, proposed;
    ASSERT_TRUE(Save([&](TXMLSaveDialog& d) {
        title = d.Dialog()->windowTitle();
        proposed = NameEdit(d)->text();
        NameEdit(d)->setText(chosen);
        NameEdit(d)->setFocus();
        QTest::keyClick(NameEdit(d), Qt::Key_Return);
    }));
    EXPECT_EQ(title, GetLangString(QStringLiteral("sTitleSaveData")));
    EXPECT_EQ(proposed, GetLangString(QStringLiteral("sDataFrom")) + QStringLiteral("stall.v2"));
    EXPECT_EQ(Sends(),
              (std::vector<std::string>{"Document.SendToUrl \"" + (chosen + ".xml").toStdString() +
                                        "\", \"\", \"\""}));
    // These options hold only inside the send; the next check finds all four empty again.
    EXPECT_EQ(during_, "true empty 0 0");
    EXPECT_EQ(Options(), "empty empty empty empty");
    EXPECT_TRUE(dialog_.title.isEmpty());
}

TEST_F(SaveData, ProposesTheSubmissionsTargetAndCancelledSavesNothing) {
    const QString target = folder_.filePath(QStringLiteral("target.xml"));
    core_->SetValue("Document.DataSaveTarget", _variant_t(target.toStdU16String().c_str()));
    QString proposed;
    EXPECT_FALSE(Save([&](TXMLSaveDialog& d) {
        proposed = NameEdit(d)->text();
        QTest::keyClick(d.Dialog(), Qt::Key_Escape);
    }));
    EXPECT_EQ(proposed, QStringLiteral("target.xml"));
    EXPECT_TRUE(Sends().empty());
    // The initial text is still there, which shows that the send hook did not run after Escape.
    EXPECT_EQ(during_, "not sent");
    EXPECT_EQ(Options(), "empty empty empty empty");
}

TEST_F(SaveData, AFailingWriteReachesTheCallerWithTheOptionsReset) {
    // The failure comes up as an exception out of SaveFormData, so the options have to be reset on
    // that way out too.
    core_->Fail("Document.SendToUrl", E_ACCESSDENIED, u"The folder is read-only");
    EXPECT_THROW(Save([&](TXMLSaveDialog& d) {
                     NameEdit(d)->setText(folder_.filePath(QStringLiteral("x.xml")));
                     QTest::keyClick(NameEdit(d), Qt::Key_Return);
                 }),
                 _com_error);
    EXPECT_EQ(Options(), "empty empty empty empty");
}

} // namespace
