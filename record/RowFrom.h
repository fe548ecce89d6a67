// A row and a job from the columns every store reads them in, whatever the
// store's own way of handing out a column.
#pragma once

#include "record/Record.h"

// DUPLICON_ROW_COLUMNS, in order.
RecordRow RowFrom(const auto& st) {
    RecordRow r;
    r.uid = st.Str(0);
    r.began = static_cast<std::time_t>(st.Num(1));
    r.ended = st.IsNull(2) ? 0 : static_cast<std::time_t>(st.Num(2));
    r.time = st.Str(3);
    r.run.command = st.Str(4);
    r.run.image = st.Str(5);
    r.run.fingerprint = st.Str(6);
    r.run.sourceRom = st.Str(7);
    r.device.rom = st.Str(8);
    r.device.type = st.Str(9);
    r.device.pagesWritten = static_cast<int>(st.Num(10));
    r.device.pagesTotal = static_cast<int>(st.Num(11));
    r.device.pagesChecked = st.IsNull(12) ? -1 : static_cast<int>(st.Num(12));
    r.device.checksTotal = st.IsNull(13) ? -1 : static_cast<int>(st.Num(13));
    // An unfinished row has no result yet; its word stays empty in views.
    r.device.result = ResultFromWord(st.Str(14)).value_or(Result::Interrupted);
    r.device.verification = st.Str(15);
    r.device.reason = st.Str(16);
    r.device.message = st.Str(17);
    r.run.version = st.Str(18);
    r.run.port = st.Str(19);
    r.run.station = st.Str(20);
    r.run.operatorName = st.Str(21);
    r.job = st.Str(22);
    return r;
}

// name, image, fingerprint, count, blank_only, read_back, protect,
// device_type, closed, opened.
Job JobFrom(const auto& st) {
    Job j;
    j.name = st.Str(0);
    j.image = st.Str(1);
    j.fingerprint = st.Str(2);
    j.count = st.Num(3);
    j.blankOnly = st.Num(4) != 0;
    j.readBack = st.Num(5) != 0;
    j.protect = st.Str(6);
    j.deviceType = st.Str(7);
    j.closed = st.Num(8) != 0;
    j.opened = st.Str(9);
    return j;
}
