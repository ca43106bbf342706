% The layout shared by the staff pictures: a treble clef and one whole note,
% with no time signature and no bar line. tools/make-staff scales the result
% to 8 pixels a staff space, so the line thickness below (1.25 x 0.1 staff
% space) makes every staff line and ledger line exactly one pixel thick.
\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
\layout {
  \context {
    \Staff
    \remove Time_signature_engraver
    \remove Bar_engraver
    \override StaffSymbol.thickness = #1.25
    \override StaffSymbol.ledger-line-thickness = #'(1 . 0)
    \override Clef.space-alist.first-note = #'(fixed-space . 4.4)
  }
}
openString = #(define-music-function (colour note) (color? ly:music?)
  #{ { \clef treble \override NoteHead.color = #colour #note } #})
