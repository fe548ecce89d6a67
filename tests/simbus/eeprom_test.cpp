// The EEPROM page with its application register: memory type 3.
#include "BusFixture.h"

namespace {

// Drives one EEPROM device through raw bus commands and driver calls, and checks its page,
// scratchpad and application register. SetUp puts the device on the bus with known contents, opens
// the session and selects it. A command ends with the next access, so the tests select the device
// again before each new one. The selection stays in state, which lets Block and the direct
// OvAccess calls address the same device without naming it.
class EepromTest : public BusFixture {
protected:
    void SetUp() override {
        bench.AddDevice(
            kEeprom, SimBench::PageLine(0, Ramp(0x30)) + "APPLICATION REGISTER=01 02 03 04 05 06 07 08 \n");
        Open();
        ASSERT_TRUE(Select(kEeprom));
    }
    // The register writer's blocks, exchanged with OvBlockStream after a
    // strong access, as the program sends them.
    int Block(std::vector<unsigned char>& bytes) {
        EXPECT_EQ(OvStrongAccess(handle, state.data()), 1);
        // The stream works in place: bytes read from the device replace the ones sent, and the
        // result is the number of bytes exchanged.
        return OvBlockStream(handle, bytes.data(), static_cast<int16_t>(bytes.size()));
    }
};

TEST_F(EepromTest, ReadsRegisterThenPageWithOneAddressByte) {
    EXPECT_EQ(Send({0xC3, 0x00}), (std::vector<int>{0xC3, 0x00}));
    EXPECT_EQ(Read(8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(Select(kEeprom));
    Send({0xF0, 0x00});
    EXPECT_EQ(Read(32), Ints(Ramp(0x30)));
    // The page wraps around at its end.
    ASSERT_TRUE(Select(kEeprom));
    Send({0xF0, 0x1E});
    // 0x1E is offset 30, so the read gives 0x30 + 30 = 0x4E, then 0x4F, then offset 0 again.
    EXPECT_EQ(Read(3), (std::vector<int>{0x4E, 0x4F, 0x30}));
}

TEST_F(EepromTest, ScratchpadEchoesItsAddressAndCopiesOnTheValidationCode) {
    const auto data = Ramp(0x80);
    std::vector<int> write = {0x0F, 0x00};
    write.insert(write.end(), data.begin(), data.end());
    Send(write);
    ASSERT_EQ(OvAccess(handle, state.data()), 1);
    EXPECT_EQ(Send({0xAA, 0x00}), (std::vector<int>{0xAA, 0x00}));
    EXPECT_EQ(Read(32), Ints(data));
    // Writing and reading the scratchpad must leave the page as it was; only the copy below
    // changes it.
    EXPECT_EQ(simbus::PageData(kEeprom, 0), Ramp(0x30));

    ASSERT_EQ(OvStrongAccess(handle, state.data()), 1);
    // Taken after the access, so that only the copy command is timed.
    const uint32_t before = simbus::NowMs();
    Send({0x55, 0xA5});
    EXPECT_EQ(simbus::NowMs() - before, 2u);  // the cells take their programming time
    EXPECT_EQ(simbus::PageData(kEeprom, 0), data);
}

TEST_F(EepromTest, CopyWithoutTheValidationCodeChangesNothing) {
    Send({0x0F, 0x00, 0xEE});
    ASSERT_TRUE(Select(kEeprom));
    Send({0x55, 0xA4});
    EXPECT_EQ(simbus::PageData(kEeprom, 0), Ramp(0x30));
}

TEST_F(EepromTest, RegisterIsWrittenReadBackAndLockedForGood) {
    std::vector<unsigned char> write = {0x99, 0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    EXPECT_EQ(Block(write), 10);
    // The eight 0xFF bytes are the slots that receive the register.
    std::vector<unsigned char> read = {0xC3, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Block(read), 10);
    EXPECT_EQ(read, (std::vector<unsigned char>{0xC3, 0x00, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));

    std::vector<unsigned char> lock = {0x5A, 0xA5};
    EXPECT_EQ(Block(lock), 2);
    EXPECT_TRUE(simbus::AppRegisterLocked(kEeprom));
    std::vector<unsigned char> again = {0x99, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    // The locked device still takes all ten bytes, so the count does not show the refusal; the
    // register has to be compared.
    EXPECT_EQ(Block(again), 10);
    EXPECT_EQ(simbus::AppRegister(kEeprom),
              (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    Close();
    const std::string file = SimBench::ReadFile(simbus::DeviceFile(kEeprom));
    EXPECT_NE(file.find("APPLICATION REGISTER=A0 A1 A2 A3 A4 A5 A6 A7 \nLOCKED=1\n"), std::string::npos)
        << file;
}

TEST_F(EepromTest, LockNeedsTheValidationCode) {
    std::vector<unsigned char> lock = {0x5A, 0x00};
    EXPECT_EQ(Block(lock), 2);
    EXPECT_FALSE(simbus::AppRegisterLocked(kEeprom));
}

TEST_F(EepromTest, PageReadOfTheDriverCoversPageZeroOnly) {
    std::array<unsigned char, 36> buf{};
    EXPECT_EQ(OvExtendedReadPage(handle, state.data(), 0, buf.data(), 0), 32);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 32), Ramp(0x30));
    EXPECT_EQ(buf[32], 0);
    // The device has a single page, so page 1 is an error and gives a negative result.
    EXPECT_LT(OvExtendedReadPage(handle, state.data(), 1, buf.data(), 0), 0);
}

}  // namespace
