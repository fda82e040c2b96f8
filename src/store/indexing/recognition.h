// The recognition lane: after a run's text work, the scanned pages of PDFs
// and the pages of images are recognised (extract/ocr.h), one file at a
// time, and each file's text replaced by the text with its pages
// recognised. What is done is kept in the index by path, time and size,
// so the lane goes on where it stopped and a file is recognised once until
// it changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"
#include "extract/ocr.h"
#include "store/database.h"

namespace store {

// Tests replace the recogniser.
using RecogniseFn = std::function<common::Result<extract::Recognised>(const std::string& path,
                                                                      const extract::OcrGate& gate)>;

struct RecognitionHooks {
  // Set: the lane stops before the next page (and kills a page's child).
  const std::atomic<bool>* stop = nullptr;
  // Called before each page; may block while recognition is to pause.
  // true stops the lane as stop does.
  std::function<bool()> gate;
  // (0, N) first, then (done, N) after each file; path is the file done.
  std::function<void(int64_t done, int64_t total, const std::string& path)> progress;
  RecogniseFn recognise;  // empty: extract::recogniseFile
};

struct RecognitionTally {
  int64_t files = 0;    // files looked at and settled
  int64_t pages = 0;    // pages recognised
  int64_t failed = 0;   // files that failed (kept as done: tried again once changed)
  bool complete = false;  // nothing left to recognise
};

// How many files wait for recognition.
common::Result<int64_t> PendingRecognition(Database& db);

// Recognises every file that waits, in the order they were indexed.
common::Result<RecognitionTally> RecognisePending(Database& db, const RecognitionHooks& hooks);

// Whether the file with this row id holds recognised text (for the preview).
common::Result<bool> HoldsRecognisedText(Database& db, int64_t id);

}  // namespace store
