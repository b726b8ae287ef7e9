// The page "settings-autop". notice_test.cpp has the status word of a run.
#include "phone_test.h"

using kit::testing::test_clock::advanceSeconds;
namespace recorded_log = kit::testing::recorded_log;

namespace {

constexpr const char* kServer = "https://provisioning.example.com/a";
constexpr const char* kRun = "settings-autop&now=true";

class ProvisioningPage : public SignedInFixture {
protected:
    Answer save(const std::string& server) {
        return me.submit("settings-autop&q=save", {{"server", server}});
    }
    bool shows(const std::string& text) {
        return me.page("settings-autop").text().find(text) != std::string::npos;
    }
};

} // namespace

TEST_F(ProvisioningPage, HasNoServerAtFirst) {
    const Answer page = me.page("settings-autop");
    EXPECT_EQ(page.field("server"), "");
    EXPECT_NE(page.text().find("Provisioning server – Last run Never"), std::string::npos);
    EXPECT_FALSE(page.leadsTo("/servlet?p=settings-autop&now=true"));
    EXPECT_EQ(saved()->settings.provisioning.server, "");
}

TEST_F(ProvisioningPage, StartsNothingWithoutAServer) {
    const Answer answer = me.submit(kRun);
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.alert(), "No provisioning server is set, so nothing was started.");
    EXPECT_EQ(answer.text().find("The phone is being provisioned."), std::string::npos);
    EXPECT_EQ(notice(), "idle");
    advanceSeconds(60);
    EXPECT_TRUE(shows("Last run Never"));
}

TEST_F(ProvisioningPage, KeepsTheServer) {
    const Answer answer = save(" HTTPS://Provisioning.Example.com/a ");
    EXPECT_EQ(answer.status, 303);
    EXPECT_EQ(answer.location(), "/servlet?p=settings-autop");
    const Answer shown = me.send(get(answer.location()));
    EXPECT_EQ(shown.done(), "Saved.");
    EXPECT_EQ(shown.field("server"), kServer);
    EXPECT_TRUE(shown.leadsTo("/servlet?p=settings-autop&now=true"));
    restart();
    Visitor again(*container);
    again.signIn();
    EXPECT_EQ(again.page("settings-autop").field("server"), kServer);
    EXPECT_NE(again.page("status").text().find("Provisioning server " + std::string(kServer)),
              std::string::npos);
}

TEST_F(ProvisioningPage, RefusesWhatIsNoServer) {
    save(kServer);
    const std::string before = savedText();
    const Answer answer = save("http://a/?b=\"<c>");
    EXPECT_EQ(answer.status, 422);
    EXPECT_TRUE(answer.isMarked("server"));
    EXPECT_EQ(answer.error("server").substr(0, 24), "Enter an address such as");
    EXPECT_EQ(answer.alert(), "One field needs attention. Nothing was saved.");
    EXPECT_EQ(answer.field("server"), "http://a/?b=\"<c>");
    EXPECT_EQ(savedText(), before);
    EXPECT_TRUE(shows("Provisioning server " + std::string(kServer)));
}

TEST_F(ProvisioningPage, ShowsNoPasswordThatWasEntered) {
    const Answer answer = save("https://me:s3cret@provisioning.example.com/a");
    EXPECT_EQ(answer.status, 422);
    EXPECT_EQ(answer.body.find("s3cret"), std::string::npos);
    EXPECT_EQ(answer.field("server"), kServer);
    EXPECT_EQ(savedText().find("s3cret"), std::string::npos);
    for (const auto& record : recorded_log::records()) {
        EXPECT_EQ(record.text.find("s3cret"), std::string::npos);
    }
}

TEST_F(ProvisioningPage, RunsWithTheServerSavedLast) {
    save("http://192.0.2.5/");
    save(kServer);
    const Answer answer = me.submit(kRun, {{"server", "http://192.0.2.66/"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.text().find("The phone is being provisioned. " + std::string(kServer)),
              std::string::npos)
        << answer.text();
    EXPECT_NE(
        me.page("log").text().find("Auto-provisioning from https://provisioning.example.com/a was "
                                   "started by admin"),
        std::string::npos);
    save("tftp://192.0.2.5");
    EXPECT_TRUE(shows("The phone is being provisioned. " + std::string(kServer)));
    advanceSeconds(15);
    EXPECT_TRUE(
        shows("Provisioning server tftp://192.0.2.5 Last run just now " + std::string(kServer)));
}

TEST_F(ProvisioningPage, CanGoBackToNoServer) {
    save(kServer);
    EXPECT_EQ(save("").status, 303);
    EXPECT_EQ(saved()->settings.provisioning.server, "");
    EXPECT_EQ(me.submit(kRun).status, 409);
}

TEST_F(ProvisioningPage, LeavesTheServerOutOfAResetPhone) {
    save(kServer);
    me.submit("settings-upgrade&q=reset", kConfirmed);
    EXPECT_EQ(saved()->settings.provisioning.server, "");
}

TEST_F(ProvisioningPage, ReportsThatSavingFailed) {
    breakTheDisk();
    const Answer answer = save(kServer);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.field("server"), kServer);
    EXPECT_TRUE(shows("Provisioning server –"));
}
