// Routines not built yet.
#include "zebra.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

void MZEBRA(int LIST) {}
void MZEBRA(const int32_t* LIST) {}
void MZVERS() {}
void MZSTOR(int32_t& IXSTOR, std::string_view NAME, std::string_view OPT, int32_t& FENCE,
            int32_t& LQ1, int32_t& LQR, int32_t& LQW, int32_t& LQLIM2, int32_t& LQLAST) {}
void MZDIV(int IXSTOR, int32_t& IXDIV, std::string_view NAME, int NW, int NWMAX,
           std::string_view OPT) {}
void MZLOGL(int IXSTOR, int LOGL) {}
void MZLINK(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL) {}
void MZLINT(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL) {}
void MZWORK(int IXSTOR, int32_t& DFIRST, int32_t& DLAST, int IFLAG) {}
void MZXREF(int IXFROM, int IXTO, std::string_view OPT) {}
int MZIXCO(int IX1, int IX2, int IX3, int IX4) { return 0; }
void MZEND() {}
void MZLIFT(int IXDIV, int32_t& L, int32_t& LSUP, int JB, const int32_t* NAME, int NZERO) {}
void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, int IOD, int NZERO) {}
void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, const int32_t* IOD, int NZERO) {}
void MZPUSH(int IXSTOR, int32_t& L, int INCNL, int INCND, std::string_view OPT) {}
void MZDROP(int IXSTOR, int32_t& L, std::string_view OPT) {}
void MZWIPE(int IXWIPE) {}
void MZGARB(int IXGARB, int IXWIPE) {}
void MZFLAG(int IXSTOR, int32_t& L, int IBIT, std::string_view OPT) {}
void MZMARK(int IXSTOR, int32_t& L, std::string_view OPT, int NID, const int32_t* IDLIST) {}
int MZVOLM(int IXSTOR, int32_t& L, std::string_view OPT) { return 0; }
void MZCOPY(int IXDVFR, int32_t& LENTRY, int IXDVTO, int32_t& LSUP, int JBIAS,
            std::string_view OPT) {}
void MZREPL(int IXDIV, int32_t& LIX, std::string_view OPT) {}
void MZNEED(int IXDIV, int NEED, std::string_view OPT) {}
void MZINQS(int IXSTOR) {}
void MZINQD(int IXDIV) {}
void MZFORM(std::string_view IDH, std::string_view FORM, int32_t& IXIO) {}
void MZIOCH(int32_t* IOWDS, int NWIO, std::string_view FORM) {}
void MZIOBK(int32_t* NAME, int NWMM, std::string_view FORM) {}
void MZIOTC(int IXSTOR, int L, int& NTYPE, int32_t* ITYPE) {}
int LZFIND(int IXSTOR, int LLS, int IT, int JW) { return 0; }
int LZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW) { return 0; }
int LZFVAL(int IXSTOR, int LLS, float VAL, float TOL, int JW) { return 0; }
int LZBYT(int IXSTOR, int LLS, int IT, int JBIT, int NBITS) { return 0; }
int LZLAST(int IXSTOR, int LLS) { return 0; }
int LZHEAD(int IXSTOR, int LGO) { return 0; }
int LZFID(int IXDIV, int IDH, int IDN, int LGO) { return 0; }
int LZFIDH(int IXDIV, int IDH, int LGO) { return 0; }
int LZSCAN(int IXDIV, int LGO) { return 0; }
int NZBANK(int IXSTOR, int LLS) { return 0; }
int NZFIND(int IXSTOR, int LLS, int IT, int JW) { return 0; }
int NZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW) { return 0; }
void ZSHUNT(int IXSTOR, int LSH, int32_t& LSUP, int JB, int IFLAG) {}
void ZSORT(int IXSTOR, int32_t& LLS, int JKEY) {}
void ZSORTI(int IXSTOR, int32_t& LLS, int JKEY) {}
void ZSORTH(int IXSTOR, int32_t& LLS, int JKEY) {}
void ZSORV(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {}
void ZSORVI(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {}
void ZSORVH(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {}
void ZTOPSY(int IXSTOR, int32_t& LLS) {}
void ZPRESS(int IXSTOR, int32_t& LLS) {}
void ZVERIF(int IXDIV, int IFLRTN, std::string_view TEXT) {}
int ZHTOI(int IH) { return 0; }
int ZITOH(int I) { return 0; }
void ZPHASE(int JPH) {}
void ZTELL(int ID, int IFLAG) {}
void ZFATAL() {}
void ZFATAM(std::string_view MSG) {}
void ZABEND() {}
void QNEXTE() {}
void ZTELUS() {}
void QNEXT() {}
void ZEND() {}
void DZSHOW(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT, int NWLINK,
            int NWDATA, int NLINKS, int NDATA) {}
void DZSNAP(std::string_view TITLE, int IXDIV, std::string_view OPT) {}
void DZVERI(std::string_view TITLE, int IXDIV, std::string_view OPT) {}
void DZSURV(std::string_view TITLE, int IXSTOR, int L) {}
void DZSTOR(std::string_view TITLE, int IXSTOR) {}
void DZAREA(std::string_view TITLE, int IXSTOR, std::string_view AREA, int32_t* LFIRST, int NWORDS,
            std::string_view OPT) {}
void DZCHST(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT) {}
namespace zebra {
UserExits& user_exits() { static UserExits u; return u; }
StoreView view(int ix) { return {}; }
int store_number(int ix) { return 0; }
int division_number(int ix) { return 0; }
bool is_bank(int ixstor, int L) { return false; }
bool is_live(int ixstor, int L) { return false; }
int division_of(int ixstor, int L) { return 0; }
int bank_first_word(int ixstor, int L) { return 0; }
int bank_words(int ixstor, int L) { return 0; }
bool division_used(int ixdiv, int& lfirst, int& lend) { return false; }
int scan_next(int ixstor, int& ln, bool& dead) { return 0; }
int allocate(int ixdiv, int nw) { return 0; }
IoDesc decode_ioch(const int32_t* words, int nio) { return {}; }
IoDesc bank_ioch(int ixstor, int L) { return {}; }
void walk_ioch(const IoDesc& d, const int32_t* data, int nd,
               const std::function<void(int type, int first, int n)>& fn) {}
int encode_ioch(std::string_view form, int32_t* out, int maxw, std::string* err) { return 0; }
bool format_for(int idh, std::vector<int32_t>& words) { return false; }
int verify(int ixdiv, std::string_view opt, bool print) { return 0; }
void reset_all() {}
}  // namespace zebra
