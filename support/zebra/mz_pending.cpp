// Routines not built yet.
#include "zebra.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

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
int ZHTOI(int IH) { return 0; }
int ZITOH(int I) { return 0; }
void DZSHOW(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT, int NWLINK,
            int NWDATA, int NLINKS, int NDATA) {}
void DZSNAP(std::string_view TITLE, int IXDIV, std::string_view OPT) {}
void DZSURV(std::string_view TITLE, int IXSTOR, int L) {}
void DZSTOR(std::string_view TITLE, int IXSTOR) {}
void DZAREA(std::string_view TITLE, int IXSTOR, std::string_view AREA, int32_t* LFIRST, int NWORDS,
            std::string_view OPT) {}
void DZCHST(std::string_view TITLE, int IXSTOR, int L, std::string_view OPT) {}
namespace zebra {
}  // namespace zebra
