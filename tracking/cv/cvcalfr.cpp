// The CAUP process: the update sub-processes at the first event, per event
// and at the end of the job, the event and run counts of CVDS, and the
// output of the updated groups.
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace cv::detail;

constexpr const char* kScrewed = "CV Constants bank structure screwed up";

const cv::Update kUpdates[7] = {
    {"", nullptr, nullptr, nullptr},
    {"UBOW", CVIBOW, CVUBOW, CVFBOW},
    {"UGLO", CVIGLO, CVUGLO, CVFGLO},
    {"UMRS", CVIMRS, nullptr, CVFMRS},
    {"UVEL", CVIVEL, CVUVEL, CVFVEL},
    {"UZED", CVIZED, CVUZED, CVFZED},
    {"USTE", CVISTE, CVUSTE, CVFSTE},
};
cv::Update gUpdates[7] = {};
bool gFilled = false;

cv::Update* table() {
  if (!gFilled) cv::reset_updates();
  return gUpdates;
}

// The CAUP sub-process bank, 0 (with the message and the stop) when it or
// the options bank is missing.
int caup_bank(const char* routine) {
  const int lsub = live(LCVC()) ? options(11) : 0;
  if (!live(lsub)) {
    report(routine, 1, Severity::error, kScrewed);
    CVKILL(2);
    return 0;
  }
  return lsub;
}

// Each position of the card in turn: the routines of the sub-processes there.
template <typename Pick>
void visit(int lsub, Pick pick) {
  const int n = nd(lsub);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= 6 && j <= n; ++j)
      if (IQ(lsub + j) == i) {
        void (*fn)() = pick(table()[j]);
        if (fn) fn();
        lsub = options(11);
        if (!live(lsub)) return;
      }
}

}  // namespace

cv::Update* cv::updates() { return table(); }
void cv::reset_updates() {
  for (int k = 0; k < 7; ++k) gUpdates[k] = kUpdates[k];
  gFilled = true;
  cv::detail::gCal = cv::detail::CalState{};
}
XTAVO_JOB_RESET(cv::reset_updates, kProcessor)

int cv::detail::cvds() {
  const int ldas = RCLINK.I(lk::kDAS);
  L(cvl::LCVDS) = live(ldas) ? link(ldas, 1) : 0;
  return L(cvl::LCVDS);
}

void CVICAU() {
  const int lsub = caup_bank("CVICAU");
  if (!lsub) return;
  const int cro_word[3] = {cro::kExperiment, cro::kRun, cro::kEvent};
  for (int i = 0; i < 3; ++i)
    if (CVFFRD.R(cvf::CVVALID + i) < 0) CVFFRD.R(cvf::CVVALID + i) = static_cast<float>(CRO.I(cro_word[i])) + 0.1f;
  if (!live(LCVS())) {
    report("CVICAU", 1, Severity::error, "No CVS bank present");
    CVKILL(2);
    return;
  }
  int32_t& lut = L(cvl::LCVUT);
  lut = link(LCVS(), 4);
  if (live(lut)) MZDROP(ixstor(), lut, " ");
  lut = 0;
  MZBOOK(ixstat(), lut, LCVS(), -4, "CVUT", 4, 4, 0, 2, 0);
  visit(lsub, [](const cv::Update& u) { return u.first; });
}

void CVCAUP() {
  const int lsub = caup_bank("CVCAUP");
  if (!lsub) return;
  visit(lsub, [](const cv::Update& u) { return u.event; });
  const int lds = cvds();
  if (!live(lds) || nd(lds) < 3) {
    report("CVCAUP", 2, Severity::error, "CV Update bank structure screwed up");
    CVKILL(2);
    return;
  }
  if (IQ(lds + 1) == 0) IQ(lds + 1) = CRO.I(cro::kRun);
  IQ(lds + 2) = CRO.I(cro::kRun);
  IQ(lds + 3) += 1;
}

void CVFCAU() {
  const int lsub = caup_bank("CVFCAU");
  if (!lsub) return;
  visit(lsub, [](const cv::Update& u) { return u.last; });
  const int level = zebra::bank::int_part(CVFFRD.R(cvf::CVDUMU));
  if (level > 0) CVDUMC(level + 10);
  CVFUSM();
  CVFUFL();
  CVFURZ();
}
