object f_embedded: TEmbeddedForm
  Caption = 'Compiled into the program'
  Count = 3
  object inner: TProbe
    Lines.Strings = (
      'first'
      'second')
    Buddy = f_embedded_buddy
  end
  object f_embedded_buddy: TProbe
    Caption = 'It''s me'
  end
end
