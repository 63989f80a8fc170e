#ifndef CCOWSHAPE_H
#define CCOWSHAPE_H

#include "CMesh.h"

// The model behind "-itsacow": a low-polygon cow standing on z = 0, its length
// along y, the head towards -y. Facets stay visible but soft: each quad has its
// own corners, their normals halfway between the facet and the smooth surface.
class CCowShape
{
public:
    static CMesh Build();
};

#endif
