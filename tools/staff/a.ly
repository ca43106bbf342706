\version "2.24.0"
\include "staff.ily"
% A4, the open La string.
% The note head takes the string's colour, #d63a3a.
\openString #(rgb-color 0.839 0.227 0.227) a'1
