object f_functions: Tf_functions
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'CTLibFunctions'
  ClientHeight = 318
  ClientWidth = 576
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 8
    Caption = 'Date 1'
  end
  object Label2: TLabel
    Left = 112
    Top = 8
    Caption = 'Date 2'
  end
  object Label3: TLabel
    Left = 216
    Top = 8
    Caption = 'Number'
  end
  object Label4: TLabel
    Left = 280
    Top = 8
    Caption = 'Result'
  end
  object Label5: TLabel
    Left = 8
    Top = 52
    Caption = 'SQL'
  end
  object e1: TEdit
    Left = 8
    Top = 24
    Width = 97
    Height = 21
    TabOrder = 0
    Text = '1999/12/29'
  end
  object e2: TEdit
    Left = 112
    Top = 24
    Width = 97
    Height = 21
    TabOrder = 1
    Text = '1999/11/30'
  end
  object e3: TEdit
    Left = 216
    Top = 24
    Width = 57
    Height = 21
    TabOrder = 2
    Text = '2'
  end
  object e_result: TEdit
    Left = 280
    Top = 26
    Width = 288
    Height = 17
    BorderStyle = bsNone
    ParentColor = True
    TabOrder = 3
  end
  object m_sql: TMemo
    Left = 8
    Top = 68
    Width = 560
    Height = 81
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssBoth
    WordWrap = False
    TabOrder = 4
  end
  object Button1: TButton
    Left = 8
    Top = 160
    Width = 89
    Height = 25
    Caption = 'col_length'
    TabOrder = 5
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 102
    Top = 160
    Width = 89
    Height = 25
    Caption = 'col_name'
    TabOrder = 6
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 196
    Top = 160
    Width = 89
    Height = 25
    Caption = 'dateadd'
    TabOrder = 7
    OnClick = Button3Click
  end
  object Button4: TButton
    Left = 290
    Top = 160
    Width = 89
    Height = 25
    Caption = 'datediff'
    TabOrder = 8
    OnClick = Button4Click
  end
  object Button5: TButton
    Left = 384
    Top = 160
    Width = 89
    Height = 25
    Caption = 'datename'
    TabOrder = 9
    OnClick = Button5Click
  end
  object Button6: TButton
    Left = 478
    Top = 160
    Width = 89
    Height = 25
    Caption = 'datepart'
    TabOrder = 10
    OnClick = Button6Click
  end
  object Button7: TButton
    Left = 8
    Top = 190
    Width = 89
    Height = 25
    Caption = 'db_id'
    TabOrder = 11
    OnClick = Button7Click
  end
  object Button8: TButton
    Left = 102
    Top = 190
    Width = 89
    Height = 25
    Caption = 'db_name'
    TabOrder = 12
    OnClick = Button8Click
  end
  object Button9: TButton
    Left = 196
    Top = 190
    Width = 89
    Height = 25
    Caption = 'hextoint'
    TabOrder = 13
    OnClick = Button9Click
  end
  object Button10: TButton
    Left = 290
    Top = 190
    Width = 89
    Height = 25
    Caption = 'host_id'
    TabOrder = 14
    OnClick = Button10Click
  end
  object Button11: TButton
    Left = 384
    Top = 190
    Width = 89
    Height = 25
    Caption = 'host_name'
    TabOrder = 15
    OnClick = Button11Click
  end
  object Button12: TButton
    Left = 478
    Top = 190
    Width = 89
    Height = 25
    Caption = 'inttohex'
    TabOrder = 16
    OnClick = Button12Click
  end
  object Button13: TButton
    Left = 8
    Top = 220
    Width = 89
    Height = 25
    Caption = 'object_id'
    TabOrder = 17
    OnClick = Button13Click
  end
  object Button14: TButton
    Left = 102
    Top = 220
    Width = 89
    Height = 25
    Caption = 'object_name'
    TabOrder = 18
    OnClick = Button14Click
  end
  object Button15: TButton
    Left = 196
    Top = 220
    Width = 89
    Height = 25
    Caption = 'replicate'
    TabOrder = 19
    OnClick = Button15Click
  end
  object Button16: TButton
    Left = 290
    Top = 220
    Width = 89
    Height = 25
    Caption = 'right'
    TabOrder = 20
    OnClick = Button16Click
  end
  object Button18: TButton
    Left = 384
    Top = 220
    Width = 89
    Height = 25
    Caption = 'show_role'
    TabOrder = 21
    OnClick = Button18Click
  end
  object Button19: TButton
    Left = 478
    Top = 220
    Width = 89
    Height = 25
    Caption = 'stuff'
    TabOrder = 22
    OnClick = Button19Click
  end
  object Button20: TButton
    Left = 8
    Top = 250
    Width = 89
    Height = 25
    Caption = 'suser_id'
    TabOrder = 23
    OnClick = Button20Click
  end
  object Button21: TButton
    Left = 102
    Top = 250
    Width = 89
    Height = 25
    Caption = 'suser_name'
    TabOrder = 24
    OnClick = Button21Click
  end
  object Button22: TButton
    Left = 196
    Top = 250
    Width = 89
    Height = 25
    Caption = 'user_id'
    TabOrder = 25
    OnClick = Button22Click
  end
  object Button23: TButton
    Left = 290
    Top = 250
    Width = 89
    Height = 25
    Caption = 'user_name'
    TabOrder = 26
    OnClick = Button23Click
  end
  object Button24: TButton
    Left = 493
    Top = 285
    Width = 75
    Height = 25
    Caption = 'Close'
    TabOrder = 27
    OnClick = Button24Click
  end
  object func: TCTLibFunctions
    DbName = 'db'
    MsgDialogs = []
    ShowDbMessages = [smDbMsg, smDbErr]
  end
end
