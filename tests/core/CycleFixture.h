// The operation cycle's scripted double and the fixture of the cycle tests,
// shared by the files that test the cycle by theme.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/PkGenCore.h"
#include "store/CopyImageFile.h"
#include "store/SourceRom.h"
#include "support/ScriptedOperator.h"
#include "support/TempSettings.h"

// Outside an anonymous namespace: GoogleTest holds every CycleTest case, in
// whichever file, to one fixture type.
// Answers each operation from a queue; an empty queue answers "nothing
// happened" (0 / not found) so a test only scripts what it looks at.
class FakeOps : public CycleOps {
public:
    explicit FakeOps(PkGenCore& core) : core_(core) {}

    std::deque<bool> port;
    std::deque<std::pair<FindOutcome, int>> finds;  // outcome, family code
    std::deque<int16_t> reads, writes, registerWrites, locks, empties, programs;
    std::vector<std::string> calls;
    bool loadResult = true;
    int recalCount = 0;

    // Read-backs answer 1 unless scripted; `corrupt` changes what a read
    // that answers 1 gives.
    std::deque<int16_t> readBacks;
    std::function<void(PageInfo&)> corrupt;

    bool PortStep() override { return Take(port, false); }
    std::string PortText() override { return " KS20U-SIM <COM1>"; }
    FindOutcome FindPart(const std::string& required) override {
        calls.push_back("find:" + required);
        if (finds.empty()) return FindOutcome::NotFound;
        auto [outcome, family] = finds.front();
        finds.pop_front();
        if (outcome == FindOutcome::Found) core_.Rom = {static_cast<int16_t>(family), 1, 2, 3, 4, 5, 6, 0x7A};
        return outcome;
    }
    int16_t ReadMemory() override {
        const int16_t r = Take(reads, int16_t{0});
        if (r == 4) AddPage(static_cast<int16_t>(core_.Pages.Count()));
        return r;
    }
    void ReCalPackets() override { ++recalCount; }
    int16_t WritePage(int16_t page, const unsigned char*, int16_t) override {
        calls.push_back("write:" + std::to_string(page));
        return Take(writes, int16_t{1});
    }
    int16_t WriteApplicationReg(const unsigned char*) override {
        calls.push_back("register");
        return Take(registerWrites, int16_t{1});
    }
    int16_t LockApplicationReg() override {
        calls.push_back("lock");
        return Take(locks, int16_t{1});
    }
    int16_t Empty(int16_t page) override {
        calls.push_back("empty:" + std::to_string(page));
        return Take(empties, int16_t{1});
    }
    int16_t ProgramPage(int16_t row) override {
        calls.push_back("program:" + std::to_string(row));
        return Take(programs, int16_t{1});
    }
    int16_t ReadBack(PageInfo& info) override {
        calls.push_back("readback:" + std::to_string(info.PageNum));
        const int16_t r = Take(readBacks, int16_t{1});
        if (r == 1 && corrupt) corrupt(info);
        return r;
    }
    bool LoadPuckletFileMap(const std::string& path, std::string& sourceRom) override {
        calls.push_back("load:" + path);
        if (!loadResult) return false;
        AddPage(0);
        std::string why;
        const auto text = ReadImageFile(path, why);
        sourceRom = text ? SourceRomOfText(*text).value_or("") : "";
        return true;
    }

    void AddPage(int16_t pageNum, int16_t kind = KindPage) {
        auto info = std::make_unique<PageInfo>();
        info->PageNum = pageNum;
        info->Kind = kind;
        info->Length = kind == KindAppRegister ? 8 : 32;
        info->Caption = "Page " + Format2d(pageNum);
        core_.Pages.Add(std::move(info));
    }

private:
    template <class T>
    static T Take(std::deque<T>& q, T fallback) {
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
    PkGenCore& core_;
};

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override { core.SetOps(&ops); }

    void Start(const std::vector<std::string>& args = {}) {
        core.FormCreate(args, 1920, 1080);
        ops.port.push_back(true);
        core.IdleTimerTimer();  // port verified
        op.Clear();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) core.IdleTimerTimer();
    }
    // An image of pages 0..last, as a finished read or a loaded file leaves it.
    void Image(int16_t last, bool withRegister = false) {
        core.Pages.Clear();
        if (withRegister) ops.AddPage(0, KindAppRegister);
        for (int16_t p = 0; p <= last; ++p) ops.AddPage(p);
    }
    // Destination found and accepted: family code picks the catalog row.
    void Destination(int family) {
        core.WriteButtonClick();
        ops.finds.push_back({FindOutcome::Found, family});
        core.IdleTimerTimer();
    }
    std::filesystem::path WriteTemp(const std::string& name, const std::string& text) {
        auto p = dir_ / name;
        std::ofstream(p) << text;
        return p;
    }

    TempSettings settings{"cycle"};
    const std::filesystem::path& dir_ = settings.Folder();
    GenGlob glob;
    ScriptedOperator op;
    PkGenCore core{glob, op};
    FakeOps ops{core};
};
