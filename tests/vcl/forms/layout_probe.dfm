object ProbeLayout: Tf_probe_layout
  Caption = 'Kestrune'
  ClientHeight = 300
  ClientWidth = 400
  Color = $00390699
  Menu = MainMenu1
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 400
    Height = 29
    ButtonHeight = 25
    EdgeBorders = [ebLeft, ebTop, ebRight, ebBottom]
    AutoSize = True
    Images = ImageList1
    object btn_exit: TToolButton
      Left = 0
      ImageIndex = 0
      OnClick = ExitClick
    end
    object sep1: TToolButton
      Left = 23
      Width = 15
      Style = tbsSeparator
    end
    object btn_pause: TToolButton
      Left = 38
      Hint = 'Pause'
      ImageIndex = 5
      Style = tbsCheck
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 31
    Width = 400
    Height = 17
    Align = alTop
    BevelOuter = bvNone
  end
  object lb: TListBox
    Left = 0
    Top = 48
    Width = 400
    Height = 100
    Align = alClient
    MultiSelect = True
    TabWidth = 40
    PopupMenu = PopupMenu1
  end
  object Splitter1: TSplitter
    Left = 0
    Top = 230
    Width = 400
    Height = 5
    Cursor = crVSplit
    Align = alBottom
    Beveled = True
  end
  object m_sql: TMemo
    Left = 0
    Top = 238
    Width = 400
    Height = 62
    Align = alBottom
    ReadOnly = True
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object Exit1: TMenuItem
        Caption = 'E&xit'
        OnClick = ExitClick
      end
    end
  end
  object PopupMenu1: TPopupMenu
    object Copy1: TMenuItem
      Caption = 'Copy'
    end
  end
  object ImageList1: TImageList
  end
end
