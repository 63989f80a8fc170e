#ifndef CLOGOSHAPE_H
#define CLOGOSHAPE_H

#include "CMesh.h"

// The default model: the bevelled letters "qmv" inside two crossed rings that
// span the box -7..7 on every axis.
class CLogoShape
{
public:
    static CMesh Build();
};

#endif
