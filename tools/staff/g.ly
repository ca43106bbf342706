\version "2.24.0"
\include "staff.ily"
% G3, the open Sol string, the lowest note of the violin.
% The note head takes the string's colour, #2e9e44.
\openString #(rgb-color 0.180 0.620 0.267) g1
