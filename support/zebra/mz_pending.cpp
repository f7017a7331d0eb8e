// Routines not built yet.
#include "zebra.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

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
