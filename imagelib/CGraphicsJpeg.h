#ifndef CGRAPHICSJPEG_H
#define CGRAPHICSJPEG_H

// Written with the JPEG wrapper.

#endif
